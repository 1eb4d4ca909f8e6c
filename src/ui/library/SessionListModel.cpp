#include "ui/library/SessionListModel.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppLibrary.h"
#include "app/model/AppRecording.h"
#include "core/text/DurationFormat.h"

#include <chrono>

namespace vz {

namespace {

enum DateForm {
    timeAlone = 0,
    thisYear = 1,
    withYear = 2,
};

} // namespace

SessionListModel::SessionListModel(const AppLibrary& library, const AppRecording& recording,
                                   AppLanguage language, QObject* parent)
    : QAbstractListModel(parent), m_library(library), m_recording(recording), m_language(language) {
    // The session list and the search index both decide what passes; the index is rebuilt after
    // the list changes, so both are followed.
    connect(&library, &AppLibrary::sessionsChanged, this, &SessionListModel::refresh);
    connect(&library, &AppLibrary::librarySearchIndexChanged, this, &SessionListModel::refresh);
    refresh();
}

void SessionListModel::setQuery(const QString& searchText, const std::optional<QString>& filter) {
    if (searchText == m_searchText && filter == m_filter) {
        return;
    }
    m_searchText = searchText;
    m_filter = filter;
    refresh();
}

std::vector<SessionListModel::Row> SessionListModel::filteredRows(LocalDay today,
                                                                  std::size_t& leadingToday) const {
    const std::vector<RecordingSession>& sessions = m_library.sessions();
    std::vector<Row> rows;
    leadingToday = 0;
    bool leading = true;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const RecordingSession& session = sessions[i];
        if (!m_library.sessionMatchesLibraryQuery(session, m_searchText, m_filter)) {
            continue;
        }
        if (leading) {
            leading = localDay(session.startedAt) == today;
            leadingToday += leading ? 1 : 0;
        }
        rows.push_back({i, false, session.id});
    }
    if (leadingToday > 0) {
        rows.insert(rows.begin(), Row{0, true, Uuid{}});
    }
    return rows;
}

void SessionListModel::refresh() {
    const LocalDay today = localDay(m_library.now());
    if (today != m_today) {
        m_today = today;
        m_dateTexts.clear();
    }
    std::size_t leadingToday = 0;
    std::vector<Row> rows = filteredRows(today, leadingToday);
    m_leadingToday = leadingToday;
    applyRows(std::move(rows));
}

void SessionListModel::applyRows(std::vector<Row> rows) {
    // Keep the rows both lists share at either end; replace only the middle, so an insertion at
    // the top or one deletion moves nothing else.
    const std::size_t oldCount = m_rows.size();
    const std::size_t newCount = rows.size();
    std::size_t prefix = 0;
    while (prefix < oldCount && prefix < newCount && m_rows[prefix] == rows[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           m_rows[oldCount - 1 - suffix] == rows[newCount - 1 - suffix]) {
        ++suffix;
    }
    const int first = static_cast<int>(prefix);
    // A search that changes much of the list is cheaper for the view to lay out once afresh.
    constexpr std::size_t kResetAbove = 256;
    if (oldCount - prefix - suffix > kResetAbove || newCount - prefix - suffix > kResetAbove) {
        beginResetModel();
        m_rows = std::move(rows);
        m_hasHeader = !m_rows.empty() && m_rows.front().header;
        endResetModel();
        return;
    }
    if (oldCount - prefix - suffix > 0) {
        beginRemoveRows({}, first, static_cast<int>(oldCount - suffix) - 1);
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(prefix),
                     m_rows.begin() + static_cast<std::ptrdiff_t>(oldCount - suffix));
        m_hasHeader = !m_rows.empty() && m_rows.front().header;
        endRemoveRows();
    }
    if (newCount - prefix - suffix > 0) {
        beginInsertRows({}, first, static_cast<int>(newCount - suffix) - 1);
        m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(prefix),
                      rows.begin() + static_cast<std::ptrdiff_t>(prefix),
                      rows.begin() + static_cast<std::ptrdiff_t>(newCount - suffix));
        endInsertRows();
    }
    // Positions in the model's list may have moved even where the ids stayed.
    m_rows = std::move(rows);
    m_hasHeader = !m_rows.empty() && m_rows.front().header;
    if (!m_rows.empty()) {
        emit dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1));
    }
}

int SessionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

bool SessionListModel::isHeader(int row) const {
    return row >= 0 && row < static_cast<int>(m_rows.size()) && m_rows[static_cast<std::size_t>(row)].header;
}

const RecordingSession* SessionListModel::session(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || m_rows[static_cast<std::size_t>(row)].header) {
        return nullptr;
    }
    const std::vector<RecordingSession>& sessions = m_library.sessions();
    const std::size_t index = m_rows[static_cast<std::size_t>(row)].index;
    return index < sessions.size() ? &sessions[index] : nullptr;
}

int SessionListModel::rowOf(const Uuid& id) const {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (!m_rows[i].header && m_rows[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QString SessionListModel::dateText(int row) const {
    const RecordingSession* shown = session(row);
    if (!shown) {
        return {};
    }
    const std::size_t position = static_cast<std::size_t>(row) - (m_hasHeader ? 1 : 0);
    int form = timeAlone;
    if (position >= m_leadingToday) {
        form = localDay(shown->startedAt).year == m_today.year ? thisYear : withYear;
    }
    const auto milliseconds = static_cast<std::int64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(shown->startedAt.time_since_epoch()).count());
    const auto key = std::make_pair(milliseconds, form);
    const auto found = m_dateTexts.find(key);
    if (found != m_dateTexts.end()) {
        return found->second;
    }
    const AppLanguage language = m_language;
    std::string text;
    switch (form) {
    case timeAlone:
        text = formatShortDate(shown->startedAt, language);
        break;
    case thisYear:
        text = formatDateSkeleton(shown->startedAt, language, "MMMdjmm");
        break;
    default:
        text = formatDateSkeleton(shown->startedAt, language, "yMMMdjmm");
        break;
    }
    return m_dateTexts.emplace(key, QString::fromStdString(text)).first->second;
}

QString SessionListModel::durationText(int row) const {
    const RecordingSession* shown = session(row);
    return shown ? QString::fromStdString(formatDuration(m_recording.displayDuration(*shown))) : QString();
}

QString SessionListModel::stateTitle(int row) const {
    const RecordingSession* shown = session(row);
    return shown ? AppLocalization::processingStateTitle(shown->state, m_language) : QString();
}

QVariant SessionListModel::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    if (!index.isValid() || row >= static_cast<int>(m_rows.size())) {
        return {};
    }
    if (isHeader(row)) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            return AppLocalization::value(AppText::today, m_language);
        }
        return role == isHeaderRole ? QVariant(true) : QVariant();
    }
    const RecordingSession* shown = session(row);
    if (!shown) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(shown->title);
    case Qt::AccessibleTextRole: {
        // The row is one element: everything it shows, in reading order, each thing once. A
        // recording still under its first title already names its date and time.
        const QString title = QString::fromStdString(shown->title);
        const QString date = dateText(row);
        QStringList parts{title};
        if (!date.isEmpty() && !title.contains(date) &&
            title != AppRecording::defaultTitle(shown->startedAt, m_language)) {
            parts << date;
        }
        parts << durationText(row) << stateTitle(row);
        return parts.join(QStringLiteral(", "));
    }
    case isHeaderRole:
        return false;
    case sessionIdRole:
        return QString::fromStdString(shown->id.toString());
    default:
        return {};
    }
}

Qt::ItemFlags SessionListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || isHeader(index.row())) {
        return Qt::ItemIsEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace vz
