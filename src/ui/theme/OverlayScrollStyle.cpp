#include "ui/theme/OverlayScrollStyle.h"

namespace vz {

OverlayScrollStyle::OverlayScrollStyle(QStyle* base) : QProxyStyle(base) {}

int OverlayScrollStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                  QStyleHintReturn* returnData) const {
    if (hint == SH_ScrollBar_Transient) {
        return 1;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int OverlayScrollStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                    const QWidget* widget) const {
    if (metric == PM_ScrollBarExtent) {
        return 8;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

} // namespace vz
