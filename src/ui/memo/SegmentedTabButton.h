#pragma once

#include "ui/controls/ChoiceButton.h"

namespace vz {

// The look of one tab of the memo pane's segmented control: the selected tab is filled and
// outlined, an unselected one only while hovered.
struct SegmentedTabButtonStyle {
    bool isSelected = false;

    // The `controlFill` factor and the outline colour with its factor.
    double fillFactor(bool hovered) const;
    ButtonLook look(const ButtonState& state) const;
};

// One tab: an optional symbol and a title, centred; the whole rounded tab takes the clicks.
class SegmentedTabButton : public ChoiceButton {
    Q_OBJECT

public:
    static constexpr double kCornerRadius = 9;
    static constexpr int kVerticalPadding = 8;
    static constexpr int kSymbolSpacing = 7;

    SegmentedTabButton(const QString& symbol, const QString& title, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_style.isSelected; }
    const SegmentedTabButtonStyle& style() const { return m_style; }
    ButtonLook look() const override { return m_style.look(state()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QString m_symbol;
    SegmentedTabButtonStyle m_style;
};

} // namespace vz
