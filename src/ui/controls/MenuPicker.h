#pragma once

#include <QPointer>
#include <QToolButton>

class QKeyEvent;
class QMenu;

namespace vz {

// A button that opens a list of choices (the input pickers, the memo model picker) and behaves as a
// desktop's combo box does from the keyboard:
// - Space, Return or Enter, Alt+Down and Alt+Up open the list on its checked item, or on its first
//   when none is checked; an item inside a group opens with its group's submenu. The item is active
//   from the start and has the keyboard, and Qt tells a screen reader of it as the focus;
// - when the list closes (Escape, a choice, a click elsewhere) with the keyboard back on the picker,
//   the picker's focus is told again, once a choice made in the list has taken effect, so a screen
//   reader says the picker with its new choice. Escape in the group the list opened in closes the
//   whole list, as it does a list without groups;
// - disabled, it opens nothing. A click opens the list at once, on no item.
class MenuPicker : public QToolButton {
    Q_OBJECT

public:
    explicit MenuPicker(QWidget* parent = nullptr);

    // Opens the list as the keys do and returns once it has closed. Nothing when disabled, without a
    // list or open already.
    void openList();

protected:
    // Makes `list` the picker's list, opened at once by a click or a key. The owner may fill it again as
    // it is about to show.
    void setList(QMenu* list);

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void lendFocus(QMenu& list, bool lent);
    void startOnItem(QMenu& list);
    void closeList();

    bool m_openingFromKeys = false;
    // The group's submenu the list opened in, while it is open.
    QPointer<QMenu> m_openedGroup;
};

} // namespace vz
