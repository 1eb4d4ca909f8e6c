/*
 * Builds the sidebar that lists recordings. The header holds a symbol, the title, a count badge,
 * the search field and the filter strip. A stacked area shows either the list or an empty-state
 * page, and the footer holds the new-recording and settings buttons over a status dot and text.
 * The pane keeps the search text and chosen tag and passes both to SessionListModel::setQuery.
 * Model row signals and library signals then update the visible page, count, button state and
 * status. A deletion waits for a window-modal confirmation, whose finished signal decides it.
 */
#include "ui/library/LibraryPane.h"
#include "ui/controls/ModalAlert.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppLibrary.h"
#include "app/model/AppRecording.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/GlassButton.h"
#include "ui/controls/KeyboardShortcutHost.h"
#include "ui/controls/SquareIconButton.h"
#include "ui/library/FilterStrip.h"
#include "ui/library/LibraryEmptyState.h"
#include "ui/library/SearchVisualField.h"
#include "ui/library/SessionListModel.h"
#include "ui/library/SessionListView.h"
#include "ui/controls/BusyFlag.h"
#include "ui/controls/StateDot.h"
#include "ui/theme/Symbol.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vz {

namespace {

// The number of recordings on a capsule.
class CountBadge : public QLabel {
public:
    // Side margins keep the text off the rounded ends of the capsule.
    explicit CountBadge(QWidget* parent) : QLabel(parent) {
        setContentsMargins(8, 4, 8, 4);
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        setFont(digitFont(textStyleFont(TextStyle::caption, QFont::DemiBold)));
    }

protected:
    // The inner scope ends this painter before QLabel::paintEvent opens its own, since one widget
    // takes only one active painter at a time.
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath capsule;
            const QRectF body = QRectF(rect());
            capsule.addRoundedRect(body, body.height() / 2, body.height() / 2);
            // The fill goes under the text QLabel draws afterwards.
            painter.fillPath(capsule, Theme::instance().color(AppTheme::controlFill));
        }
        QLabel::paintEvent(event);
    }
};

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace

LibraryPane::LibraryPane(AppLibrary& library, AppRecording& recording, const BusyFlag& busy,
                         AppLanguage language, QWidget* parent)
    : QWidget(parent), m_library(library), m_recording(recording), m_busy(busy), m_language(language) {
    setObjectName(QStringLiteral("libraryPane"));
    // A zero minimum lets the sidebar shrink as far as the window's layout asks.
    setMinimumWidth(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeader(layout);

    // The model is built first because the list view is given a reference to it.
    m_rows = new SessionListModel(m_library, m_recording, m_language, this);
    m_content = new QStackedWidget(this);
    m_list = new SessionListView(m_library, m_recording, m_language, *m_rows, m_content);
    auto* emptyPage = new QWidget(m_content);
    auto* emptyLayout = new QVBoxLayout(emptyPage);
    // The empty page uses the list's side and bottom padding, so the placeholder lines up with the
    // rows it replaces.
    emptyLayout->setContentsMargins(SessionListView::kSidePadding, 0, SessionListView::kSidePadding,
                                    SessionListView::kBottomPadding);
    // Starts blank; updateListContent below fills it in.
    m_emptyState = new LibraryEmptyState(QString(), QString(), QString(), emptyPage);
    emptyLayout->addWidget(m_emptyState);
    emptyLayout->addStretch(1);
    m_content->addWidget(m_list);
    m_content->addWidget(emptyPage);
    layout->addWidget(m_content, 1);
    buildFooter(layout);

    // Ctrl+F moves the keyboard to the search field.
    m_findShortcut = new KeyboardShortcutHost(
        QStringLiteral("f"), Qt::ControlModifier,
        [this] { m_search->field()->setFocus(Qt::ShortcutFocusReason); }, this);

    // These connections need m_search, m_filters, m_settings and m_newRecording, so buildHeader
    // and buildFooter must run before them.
    connect(m_search, &SearchVisualField::textChanged, this, &LibraryPane::setSearchText);
    connect(m_filters, &FilterStrip::selectionChanged, this, &LibraryPane::setSelectedFilter);
    connect(m_list, &SessionListView::deleteRequested, this, &LibraryPane::confirmDeletion);
    connect(m_settings, &QAbstractButton::clicked, this, &LibraryPane::openSettings);
    connect(m_newRecording, &QAbstractButton::clicked, this, [this] { m_recording.startRecording(); });

    connect(&m_library, &AppLibrary::libraryTagsChanged, this, &LibraryPane::updateTags);
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, &LibraryPane::updateListContent);
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this, &LibraryPane::updateListContent);
    connect(m_rows, &QAbstractItemModel::modelReset, this, &LibraryPane::updateListContent);
    connect(&m_library, &AppLibrary::sessionsChanged, this, [this] {
        updateCount();
        updateListContent();
        updateNewRecording();
        updateStatus();
    });
    connect(&m_library, &AppLibrary::selectedSessionIDChanged, this, [this] {
        updateNewRecording();
        updateStatus();
    });
    connect(&m_busy, &BusyFlag::changed, this, [this] {
        updateNewRecording();
        updateStatus();
    });
    connect(&m_recording, &AppRecording::isStoppingRecordingChanged, this, &LibraryPane::updateNewRecording);
    connect(&m_recording, &AppRecording::recordingSessionIDChanged, this, &LibraryPane::updateNewRecording);
    connect(&Theme::instance(), &Theme::changed, this, &LibraryPane::applyTheme);

    // Initial sync after the connections. updateTags comes first, so the strip gets its first tag
    // list, which never drops a selection.
    updateTags();
    updateCount();
    updateListContent();
    updateNewRecording();
    updateStatus();
    applyTheme();
}

// Disconnecting before delete keeps the finished handler, which captures this, from running on a
// pane being destroyed.
LibraryPane::~LibraryPane() {
    if (m_confirmation) {
        // The box is the window's child; it must not outlive the pane it reports to.
        m_confirmation->disconnect(this);
        delete m_confirmation;
    }
}

void LibraryPane::buildHeader(QVBoxLayout* layout) {
    const AppLanguage language = m_language;
    auto* header = new QWidget(this);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(14);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    m_symbol = new QLabel(header);
    m_symbol->setAccessibleName(QString());
    // The symbol is as tall as a demi-bold callout line. applyTheme reads this fixed width back as
    // the pixmap size.
    const int symbolSize = QFontMetrics(textStyleFont(TextStyle::callout, QFont::DemiBold)).height();
    m_symbol->setFixedSize(symbolSize, symbolSize);
    m_title = new QLabel(AppLocalization::value(AppText::libraryTitle, language), header);
    m_title->setObjectName(QStringLiteral("libraryTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textStyleFont(TextStyle::headline, QFont::DemiBold));
    m_title->setMinimumWidth(0);
    // An ignored horizontal policy lets a long title be cut instead of widening the pane.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_count = new CountBadge(header);
    m_count->setObjectName(QStringLiteral("libraryCount"));
    titleRow->addWidget(m_symbol);
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(m_count);
    column->addLayout(titleRow);

    m_search = new SearchVisualField(language, header);
    column->addWidget(m_search);
    m_filters = new FilterStrip(language, header);
    column->addWidget(m_filters);
    layout->addWidget(header);
}

void LibraryPane::buildFooter(QVBoxLayout* layout) {
    const AppLanguage language = m_language;
    // The glass button keeps a few pixels around its body for its scale and shadow.
    auto* bar = new QHBoxLayout;
    // The margins and spacing subtract the glass button's margin and shadow room, so its visible
    // body sits 16 pixels from the side and 12 from the bottom.
    bar->setContentsMargins(16 - GlassButton::kMargin, 0, 16,
                            12 - GlassButton::kShadowRoom + GlassButton::kMargin);
    bar->setSpacing(8 - GlassButton::kMargin);
    m_newRecording = new GlassButton(
        AppLocalization::value(AppText::newRecording, language),
        GlassButtonStyle{AppTheme::textPrimary, GlassButtonStyle::Prominence::secondary}, this);
    m_newRecording->setObjectName(QStringLiteral("newRecordingButton"));
    m_newRecording->setSymbol(QStringLiteral("plus"));
    m_newRecording->setLabelAlignment(Qt::AlignLeft);
    m_newRecording->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_newRecording->setMinimumWidth(0);
    m_settings = new SquareIconButton(QStringLiteral("gearshape"),
                                      AppLocalization::value(AppText::settings, language), this);
    m_settings->setObjectName(QStringLiteral("librarySettingsButton"));
    m_settings->setAccessibleName(AppLocalization::value(AppText::settings, language));
    bar->addWidget(m_newRecording, 1);
    bar->addWidget(m_settings, 0, Qt::AlignVCenter);
    layout->addLayout(bar);

    auto* status = new QHBoxLayout;
    status->setContentsMargins(16, 0, 16, 12);
    status->setSpacing(8);
    // Holds the state dot, which updateStatus replaces as the state changes.
    m_statusDotSlot = new QWidget(this);
    auto* slotLayout = new QHBoxLayout(m_statusDotSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_statusText = new QLabel(this);
    m_statusText->setObjectName(QStringLiteral("libraryStatus"));
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusText->setFont(textStyleFont(TextStyle::caption));
    m_statusText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status->addWidget(m_statusDotSlot, 0, Qt::AlignVCenter);
    status->addWidget(m_statusText, 1);
    layout->addLayout(status);
}

// Null while the list is shown.
LibraryEmptyState* LibraryPane::visibleEmptyState() const {
    return m_content->currentWidget() == m_list ? nullptr : m_emptyState;
}

void LibraryPane::setSearchText(const QString& text) {
    m_searchText = text;
    // Both the search text and the tag go in each query, so changing either keeps the other.
    m_rows->setQuery(m_searchText, m_selectedFilter);
    updateListContent();
}

void LibraryPane::openSettings() {
    // The window's own Settings... command opens the one Settings window (or raises it).
    if (m_settingsAction) {
        m_settingsAction->trigger();
    }
}

void LibraryPane::setSelectedFilter(const std::optional<QString>& filter) {
    m_selectedFilter = filter;
    // When the strip itself sent the change, its selection already matches and setSelection
    // returns at once.
    m_filters->setSelection(filter);
    m_rows->setQuery(m_searchText, m_selectedFilter);
    updateListContent();
}

void LibraryPane::updateTags() {
    std::vector<QString> tags;
    tags.reserve(m_library.libraryTags().size());
    for (const std::string& tag : m_library.libraryTags()) {
        // Tags are read as UTF-8 by fromStdString.
        tags.push_back(QString::fromStdString(tag));
    }
    // A vanished chosen tag comes back through selectionChanged.
    m_filters->setFilters(tags);
}

// Picks the first case that applies: no recordings at all, then any filtered match (show the
// list), then a search that finds nothing, then a tag that finds nothing. With 5 recordings and a
// search giving 0 matches, the page shows the magnifying glass and the no-search-results title.
void LibraryPane::updateListContent() {
    const AppLanguage language = m_language;
    const auto text = [language](AppText key) { return AppLocalization::value(key, language); };
    if (m_library.sessions().empty()) {
        m_emptyState->setContent(QStringLiteral("waveform"), text(AppText::noRecordings),
                                 text(AppText::newRecording));
    } else if (m_rows->filteredCount() > 0) {
        m_content->setCurrentWidget(m_list);
        return;
    } else if (!m_searchText.isEmpty()) {
        // The untrimmed text decides: spaces alone still count as a search.
        m_emptyState->setContent(QStringLiteral("magnifyingglass"), text(AppText::noSearchResults),
                                 text(AppText::searchRecordings));
    } else {
        m_emptyState->setContent(QStringLiteral("magnifyingglass"), text(AppText::noFilterResults),
                                 text(AppText::allFilter));
    }
    // The placeholder's parent is the empty page added to the stack.
    m_content->setCurrentWidget(m_emptyState->parentWidget());
}

void LibraryPane::updateCount() {
    // Counts every recording, not only those that pass the search or tag.
    m_count->setText(QString::number(static_cast<qlonglong>(m_library.sessions().size())));
}

void LibraryPane::updateNewRecording() {
    m_newRecording->setEnabled(m_recording.canStartRecording());
}

void LibraryPane::updateStatus() {
    const std::optional<RecordingSession> selected = m_library.selectedSession();
    // With no selection the dot shows idle.
    const ProcessingState state = selected ? selected->state : ProcessingState::idle;
    const auto* current = qobject_cast<StateDot*>(m_statusDot);
    // The dot is rebuilt only when the state differs from the one stored on it as the "state"
    // property. Deleting a null first dot does nothing.
    if (!current || current->property("state").toInt() != static_cast<int>(state)) {
        delete m_statusDot;
        auto* dot = new StateDot(state, m_language, m_statusDotSlot);
        dot->setObjectName(QStringLiteral("libraryStatusDot"));
        dot->setProperty("state", static_cast<int>(state));
        m_statusDotSlot->layout()->addWidget(dot);
        m_statusDot = dot;
    }
    m_statusText->setText(AppLocalization::value(
        m_busy.isBusy() ? AppText::workingLocally : AppText::onDeviceLibrary, m_language));
}

void LibraryPane::confirmDeletion(const RecordingSession& session) {
    // An earlier box is disconnected before it closes, so its finished handler cannot take the
    // pending deletion about to be set.
    if (m_confirmation) {
        m_confirmation->disconnect(this);
        m_confirmation->close();
        m_confirmation->deleteLater();
    }
    m_pendingDeletion = session;
    const AppLanguage language = m_language;
    auto* box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("deleteRecordingConfirmation"));
    // The box frees itself once closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    const QString question = AppLocalization::value(AppText::deleteRecordingQuestion, language);
    box->setWindowTitle(question);
    box->setTextFormat(Qt::PlainText);
    box->setText(question);
    // The title inside the message is data: plain text.
    box->setInformativeText(
        AppLocalization::deleteRecordingMessage(QString::fromStdString(session.title), language));
    // Looks up the box's informative label by its object name; if none is found, the text format
    // is left as it is.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
    }
    QPushButton* remove = box->addButton(AppLocalization::value(AppText::deleteRecording, language),
                                         QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("deleteRecordingButton"));
    QPushButton* cancel =
        box->addButton(AppLocalization::value(AppText::cancel, language), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelDeletionButton"));
    // Cancel takes both Enter and Escape, so only a click on the delete button deletes.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        // Any way the box goes, nothing stays pending; only the delete button deletes.
        const std::optional<RecordingSession> pending = std::move(m_pendingDeletion);
        m_pendingDeletion.reset();
        if (pending && box->clickedButton() == remove) {
            m_library.deleteSession(pending->id);
        }
    });
    m_confirmation = box;
    ModalAlert::open(box);
}

void LibraryPane::applyTheme() {
    const Theme& theme = Theme::instance();
    // The pixmap size follows the symbol's fixed size, set in buildHeader.
    const int symbolSize = m_symbol->width();
    m_symbol->setPixmap(Symbol::pixmap(QStringLiteral("waveform"), symbolSize, theme.color(AppTheme::accent),
                                       devicePixelRatioF()));
    setTextColor(m_title, theme.color(AppTheme::textPrimary));
    setTextColor(m_count, theme.color(AppTheme::textMuted));
    setTextColor(m_statusText, theme.color(AppTheme::textMuted));
    update();
}

// Fills the sidebar background under the child widgets.
void LibraryPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::instance().color(AppTheme::sidebarBackground));
}

} // namespace vz
