#pragma once

// moc cannot parse <concepts>, which the identifier type pulls in; it does not need the type.
#ifndef Q_MOC_RUN
#include "core/base/Uuid.h"
#endif
#include "core/records/RecordingSession.h"
#include "core/text/AppLanguage.h"
#include "core/text/DateFormat.h"

#include <QAbstractListModel>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace vz {

class AppLibrary;
class AppRecording;

// The library list as rows for a view: the library's sessions that pass the search text and tag
// filter, in the library's order, led by a "Today" label when the first of them started today.
// Rows refer to the library's session list by position and follow its change signals, so a row is
// never stale for longer than the signal that changed it. A session being recorded shows the
// recording's running time.
class SessionListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        isHeaderRole = Qt::UserRole + 1,
        sessionIdRole,
    };

    SessionListModel(const AppLibrary& library, const AppRecording& recording, AppLanguage language,
                     QObject* parent = nullptr);

    // The untrimmed search text and the chosen tag (none: every tag).
    void setQuery(const QString& searchText, const std::optional<QString>& filter);
    // Filters the library's sessions again; rows that stay keep their place (and the view its
    // scroll position and hover).
    void refresh();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    bool isHeader(int row) const;
    // The session of a row; null for the label row or a row out of range.
    const RecordingSession* session(int row) const;
    // The row of a session, or -1 when it is not listed.
    int rowOf(const Uuid& id) const;
    // How many sessions pass the filter (the label row not counted).
    int filteredCount() const { return static_cast<int>(m_rows.size()) - (m_hasHeader ? 1 : 0); }
    bool hasTodayLabel() const { return m_hasHeader; }
    // The row's date: the time alone for the leading rows started today, else month, day and
    // time, with the year when it is not this year.
    QString dateText(int row) const;
    // Duration and state title, as the row shows them.
    QString durationText(int row) const;
    QString stateTitle(int row) const;

private:
    struct Row {
        std::size_t index = 0; // into the library's sessions; unused for the label
        bool header = false;
        Uuid id;
        friend bool operator==(const Row& a, const Row& b) { return a.header == b.header && a.id == b.id; }
    };
    std::vector<Row> filteredRows(LocalDay today, std::size_t& leadingToday) const;
    void applyRows(std::vector<Row> rows);

    const AppLibrary& m_library;
    const AppRecording& m_recording;
    const AppLanguage m_language;
    QString m_searchText;
    std::optional<QString> m_filter;
    std::vector<Row> m_rows;
    bool m_hasHeader = false;
    // Rows [header, header + m_leadingToday) show the time alone.
    std::size_t m_leadingToday = 0;
    LocalDay m_today;
    // Date texts by start time (ms) and form: ICU formatters are slow to build, and a keystroke
    // shows the same rows again.
    mutable std::map<std::pair<std::int64_t, int>, QString> m_dateTexts;
};

} // namespace vz
