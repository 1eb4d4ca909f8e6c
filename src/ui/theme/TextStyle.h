#pragma once

#include <QFont>
#include <QString>

#include <optional>

namespace vz {

// The text styles of the interface, all derived from the desktop's UI font so they follow the
// user's size setting: body is that size, the others step from it.
enum class TextStyle {
    title2,
    title3,
    headline,
    body,
    callout,
    caption,
};

// `weight` overrides the style's own weight (headline is semibold, the rest normal).
QFont textStyleFont(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);

// True when every digit of `font` has the same advance, so clocks and counters do not jitter.
bool hasUniformDigits(const QFont& font);
// `font`, or DejaVu Sans at the same size and weight when its digits differ in width.
QFont digitFont(const QFont& font);

} // namespace vz
