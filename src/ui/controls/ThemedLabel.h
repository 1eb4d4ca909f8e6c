#pragma once

#include "core/theme/AppThemeToken.h"
#include "ui/theme/TextStyle.h"

#include <QLabel>

#include <optional>

namespace vz {

// A plain-text label in one text style and one colour token. The colour is resolved again on
// every change of appearance, so the label is never rebuilt for it.
class ThemedLabel : public QLabel {
    Q_OBJECT

public:
    ThemedLabel(const QString& text, TextStyle style, const AppThemeToken& colour,
                std::optional<QFont::Weight> weight = std::nullopt, QWidget* parent = nullptr);

    void setColour(const AppThemeToken& colour, double opacity = 1.0);
    const AppThemeToken& colour() const { return m_colour; }
    // Word-wrapped, at most `lines` lines high (the rest is cut off below the last line).
    void setMaximumLines(int lines);

private:
    void followTheme();

    AppThemeToken m_colour;
    double m_opacity = 1.0;
};

} // namespace vz
