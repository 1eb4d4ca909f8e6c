#pragma once

#include <QProxyStyle>

namespace vz {

// Thin scroll bars that float over the content and fade in only while scrolling or hovered, for
// every scroll area of the application.
class OverlayScrollStyle : public QProxyStyle {
    Q_OBJECT

public:
    explicit OverlayScrollStyle(QStyle* base = nullptr);

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};

} // namespace vz
