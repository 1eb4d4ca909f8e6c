#include "ui/theme/TextStyle.h"

#include <QFontMetricsF>
#include <QGuiApplication>

namespace vz {

QFont textStyleFont(TextStyle style, std::optional<QFont::Weight> weight) {
    QFont font = QGuiApplication::font();
    double size = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    QFont::Weight styleWeight = QFont::Normal;
    switch (style) {
    case TextStyle::title2:
        size += 4;
        break;
    case TextStyle::title3:
        size += 2;
        break;
    case TextStyle::headline:
        styleWeight = QFont::DemiBold;
        break;
    case TextStyle::body:
        break;
    case TextStyle::callout:
        size -= 1;
        break;
    case TextStyle::caption:
        size -= 3;
        break;
    }
    font.setPointSizeF(std::max(size, 6.0));
    font.setWeight(weight.value_or(styleWeight));
    return font;
}

bool hasUniformDigits(const QFont& font) {
    const QFontMetricsF metrics(font);
    const double zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) != zero) {
            return false;
        }
    }
    return true;
}

QFont digitFont(const QFont& font) {
    if (hasUniformDigits(font)) {
        return font;
    }
    QFont digits = font;
    digits.setFamilies({QStringLiteral("DejaVu Sans")});
    return digits;
}

} // namespace vz
