#pragma once

#include "ui/controls/PaintedButton.h"

#include <QAccessible>

namespace vz {

// A painted button that is one choice of several (a tag chip, a tab): checked while it is the
// chosen one. Only its owner changes that; a click reports the wish and toggles nothing. A screen
// reader hears it in the given role and whether it is the chosen one, and can press it.
class ChoiceButton : public PaintedButton {
    Q_OBJECT

public:
    QAccessible::Role choiceRole() const { return m_role; }

    // Its interface for assistive tools; installed with the program's others at start-up.
    static QAccessibleInterface* createAccessibleInterface(QWidget* widget);
    // Tells a screen reader that `widget`'s selected state changed, as checking a button tells it
    // of the checked state: a reader that caches states would otherwise keep the old one.
    static void announceSelectedChange(QWidget* widget);

protected:
    ChoiceButton(QAccessible::Role role, QWidget* parent);

    // The owner's choice; a screen reader is told when it changes (a tab's selection too).
    void setChosen(bool chosen);
    void nextCheckState() override {}

private:
    QAccessible::Role m_role;
};

} // namespace vz
