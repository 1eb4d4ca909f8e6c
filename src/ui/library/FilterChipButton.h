#pragma once

#include "ui/controls/ChoiceButton.h"

#include <optional>

namespace vz {

class SpringValue;

// The look of a tag chip.
struct FilterChipButtonStyle {
    bool isSelected = false;

    // Hover counts only while enabled.
    ButtonLook look(const ButtonState& state) const;
};

// One chip of the tag filter: a capsule with the tag as stored (or "All"), never a mnemonic. A
// screen reader hears the chips as a row of radio buttons, the chosen one checked.
class FilterChipButton : public ChoiceButton {
    Q_OBJECT

public:
    // `entry` is the tag, none for the "All" chip; `label` is the text shown.
    FilterChipButton(std::optional<QString> entry, const QString& label, QWidget* parent = nullptr);

    const std::optional<QString>& entry() const { return m_entry; }
    // The text as shown ("R&D" reads "R&D").
    const QString& label() const { return m_label; }
    bool isSelected() const { return m_style.isSelected; }
    // Springs to the new look unless `animated` is false (or motion is reduced).
    void setSelected(bool selected, bool animated = true);

    ButtonLook look() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_entry;
    QString m_label;
    FilterChipButtonStyle m_style;
    // 0 = not selected, 1 = selected; the colours blend while it springs.
    SpringValue* m_selection;
};

} // namespace vz
