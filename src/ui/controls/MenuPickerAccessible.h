#pragma once

#include <QAccessibleWidget>

namespace vz {

class MenuPicker;

// A button that opens a list of choices (the input pickers, the memo model picker), as a screen
// reader hears this desktop's combo boxes: its caption by relation, the current choice as its name,
// value and text (a reader takes a combo box's value from its text when it has no list child),
// whether the list is open, and a press that opens it as the keys do (see MenuPicker). Its list is a
// popup of its own, not a child.
class MenuPickerAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit MenuPickerAccessible(MenuPicker* picker);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text type) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& name) override;

    // The current choice, read only, with the caret at its start and nothing selected.
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void selection(int, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    MenuPicker* picker() const;
    QString choice() const;
};

} // namespace vz
