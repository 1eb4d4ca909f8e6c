#include "ui/controls/ChoiceButton.h"

#include <QAccessibleWidget>

namespace vz {

namespace {

class ChoiceButtonAccessible : public QAccessibleWidget {
public:
    explicit ChoiceButtonAccessible(ChoiceButton* button) : QAccessibleWidget(button, button->choiceRole()) {}

    QAccessible::State state() const override {
        QAccessible::State current = QAccessibleWidget::state();
        const auto* button = static_cast<const ChoiceButton*>(widget());
        current.checkable = true;
        current.checked = button->isChecked();
        if (button->choiceRole() == QAccessible::PageTab) {
            // A tab is chosen the way tabs are: it is the selected one.
            current.selectable = true;
            current.selected = button->isChecked();
        }
        return current;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} << QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        auto* button = static_cast<ChoiceButton*>(widget());
        if (name == pressAction()) {
            if (button->isEnabled()) {
                button->click();
            }
        } else {
            QAccessibleWidget::doAction(name);
        }
    }
};

} // namespace

ChoiceButton::ChoiceButton(QAccessible::Role role, QWidget* parent) : PaintedButton(parent), m_role(role) {
    setCheckable(true);
}

QAccessibleInterface* ChoiceButton::createAccessibleInterface(QWidget* widget) {
    return new ChoiceButtonAccessible(static_cast<ChoiceButton*>(widget));
}

void ChoiceButton::setChosen(bool chosen) {
    if (isChecked() == chosen) {
        return;
    }
    setChecked(chosen);
    if (m_role == QAccessible::PageTab && QAccessible::isActive()) {
        // A tab is selected, not checked: the desktop's bridge carries this event as the change of
        // the selected state, which a state-change event with only that state does not reach.
        QAccessibleEvent selection(this, QAccessible::Selection);
        QAccessible::updateAccessibility(&selection);
    }
}

void ChoiceButton::announceSelectedChange(QWidget* widget) {
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace vz
