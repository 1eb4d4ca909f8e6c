#pragma once

#include "core/records/RecordingSession.h"
#include "core/text/AppLanguage.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>

class QAction;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace vz {

class AppLibrary;
class AppRecording;
class BusyFlag;
class FilterStrip;
class GlassButton;
class KeyboardShortcutHost;
class LibraryEmptyState;
class SearchVisualField;
class SessionListModel;
class SessionListView;
class SquareIconButton;

// The library: header with the number of recordings, search field, tag filter, the list of
// sessions (or a placeholder), "New Recording" and Settings, and a status line. It keeps only
// presentation state (search text, chosen tag, the session awaiting a delete confirmation), all
// lost when the pane goes away; everything else it reads from the library and changes through it; the
// new-recording button starts the recording road.
class LibraryPane : public QWidget {
    Q_OBJECT
public:
    LibraryPane(AppLibrary& library, AppRecording& recording, const BusyFlag& busy, AppLanguage language,
                QWidget* parent = nullptr);
    ~LibraryPane() override;

    const QString& searchText() const { return m_searchText; }
    const std::optional<QString>& selectedFilter() const { return m_selectedFilter; }
    const std::optional<RecordingSession>& sessionPendingDeletion() const { return m_pendingDeletion; }

    SearchVisualField* searchField() const { return m_search; }
    FilterStrip* filterStrip() const { return m_filters; }
    SessionListView* listView() const { return m_list; }
    SessionListModel* listModel() const { return m_rows; }
    // The placeholder shown instead of the list, or null while the list shows.
    LibraryEmptyState* visibleEmptyState() const;
    // The open delete confirmation, if any.
    QMessageBox* deleteConfirmation() const { return m_confirmation; }

    // Opens the delete confirmation for a copy of the session (as its context menu does).
    void confirmDeletion(const RecordingSession& session);
    // The chosen tag, as a chip click or the strip's drop rule sets it.
    void setSelectedFilter(const std::optional<QString>& filter);
    // The window's Settings... command, which the gear triggers; none leaves the gear idle.
    void setSettingsAction(QAction* action) { m_settingsAction = action; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildHeader(QVBoxLayout* layout);
    void buildFooter(QVBoxLayout* layout);
    void setSearchText(const QString& text);
    void openSettings();
    void updateTags();
    void updateListContent();
    void updateCount();
    void updateNewRecording();
    void updateStatus();
    void applyTheme();

    AppLibrary& m_library;
    AppRecording& m_recording;
    const BusyFlag& m_busy;
    const AppLanguage m_language;
    QString m_searchText;
    std::optional<QString> m_selectedFilter;
    std::optional<RecordingSession> m_pendingDeletion;

    QLabel* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    SearchVisualField* m_search = nullptr;
    FilterStrip* m_filters = nullptr;
    SessionListModel* m_rows = nullptr;
    SessionListView* m_list = nullptr;
    QStackedWidget* m_content = nullptr;
    LibraryEmptyState* m_emptyState = nullptr;
    GlassButton* m_newRecording = nullptr;
    SquareIconButton* m_settings = nullptr;
    QWidget* m_statusDotSlot = nullptr;
    QWidget* m_statusDot = nullptr;
    QLabel* m_statusText = nullptr;
    KeyboardShortcutHost* m_findShortcut = nullptr;
    QPointer<QMessageBox> m_confirmation;
    QPointer<QAction> m_settingsAction;
};

} // namespace vz
