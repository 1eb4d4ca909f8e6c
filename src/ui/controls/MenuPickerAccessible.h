#pragma once

#include <QAccessibleWidget>

class QToolButton;

namespace vz {

// A button that opens a list of choices (the input pickers, the memo model picker), as a screen
// reader hears this desktop's combo boxes: its caption by relation, the current choice as its name
// and value, whether the list is open, and a press that opens it. Its list is a popup of its own,
// not a child.
class MenuPickerAccessible : public QAccessibleWidget {
public:
    explicit MenuPickerAccessible(QToolButton* picker);

    QString text(QAccessible::Text type) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& name) override;

private:
    QToolButton* picker() const;
};

} // namespace vz
