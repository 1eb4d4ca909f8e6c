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
    // Word-wrapped, at most `lines` lines high; a longer text ends its last line with "…".
    void setMaximumLines(int lines);
    // The lines painted when the text needs more than the maximum (the last ends with "…");
    // empty when the text fits.
    QStringList cutLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void followTheme();

    AppThemeToken m_colour;
    double m_opacity = 1.0;
    int m_maximumLines = 0;
};

} // namespace vz
