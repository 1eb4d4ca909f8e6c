#pragma once

// moc cannot parse <concepts>, which the identifier type pulls in; it does not need the type.
#ifndef Q_MOC_RUN
#include "core/base/Uuid.h"
#include "core/records/RecordingSession.h"
#endif
#include "core/records/ProcessingState.h"
#include "core/text/AppLanguage.h"
#include "ui/library/SessionRow.h"

#include <QListView>

#include <map>
#include <memory>
#include <optional>

class QMenu;

namespace vz {

class AppLibrary;
class AppRecording;
class SessionListModel;
class SpringValue;
class MiniWaveIcon;
class StateDot;

// The library's list: one painted row per listed session (never a widget per row), the "Today"
// label above the leading rows of today. A click selects through the library; each row keeps its
// own hover, selection and press springs, by session id. The selection shown to assistive
// technology follows the library's.
//
// The list is one Tab stop while it lists a session, and a click on a row gives it the keyboard on
// that row. Its current index is the row with the keyboard focus (the selected one, else the first);
// the arrows, Home, End and the page keys move it and choose that row as a click does, and the menu
// key or Shift+F10 opens the row's menu.
class SessionListView : public QListView {
    Q_OBJECT

public:
    SessionListView(AppLibrary& library, const AppRecording& recording, AppLanguage language,
                    SessionListModel& rows, QWidget* parent = nullptr);
    ~SessionListView() override;

    // The row's own rectangle inside its item (the list's side padding and row spacing left out).
    QRect rowRect(int row) const;
    // The context menu of a row: "Delete Recording" when the library may delete the session, else
    // none. The menu belongs to the caller.
    std::unique_ptr<QMenu> contextMenuFor(int row);
    // Where a row's springs stand (for tests and the benchmark).
    SessionRowMotion motion(int row) const;
    std::optional<Uuid> hoveredSession() const { return m_hovered; }
    // The widget a row's icon is drawn from: the wave icon for the selected row, else the dot of
    // its state.
    QWidget* iconFor(int row);
    // The row with the keyboard focus when the list has it, or -1.
    int focusedRow() const;

    static constexpr int kSidePadding = 10;
    static constexpr int kRowSpacing = 8;
    static constexpr int kBottomPadding = 16;

signals:
    // The user asked to delete the session (a copy taken now).
    void deleteRequested(const vz::RecordingSession& session);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    class Delegate;
    struct Motion {
        SpringValue* hover = nullptr;
        SpringValue* selection = nullptr;
        SpringValue* press = nullptr;
    };

    std::optional<Uuid> sessionAt(const QPoint& position) const;
    Motion& motionFor(const Uuid& id, bool selected);
    void setHovered(const std::optional<Uuid>& id);
    void setPressed(const std::optional<Uuid>& id);
    void followSelection();
    void syncSelectionModel();
    // Keeps the current index on the selected session, else the first listed, and the list a Tab
    // stop only while it lists one.
    void syncCurrentRow();
    // The row the keyboard is on, held as the view's current index while the list has the focus.
    void setKeyboardRow(int row);
    int currentSessionRow() const;
    int sessionRowFrom(int row, int step) const;
    void chooseRow(int row);
    // Gives the list the keyboard on `row`, as a click does.
    void takeKeyboardOn(int row);
    void scrollToRow(int row);
    void openMenu(int row, const QPoint& globalPosition);
    QWidget* iconFor(const RecordingSession& session, bool selected);

    AppLibrary& m_library;
    const AppLanguage m_language;
    SessionListModel& m_rows;
    Delegate* m_delegate;
    std::map<Uuid, Motion> m_motions;
    std::optional<Uuid> m_hovered;
    std::optional<Uuid> m_pressed;
    std::optional<Uuid> m_selected;
    // The row a click gives the keyboard to while the list takes it, before the row is chosen.
    int m_arrivingRow = -1;
    MiniWaveIcon* m_waveIcon;
    std::map<ProcessingState, StateDot*> m_dots;
};

} // namespace vz
