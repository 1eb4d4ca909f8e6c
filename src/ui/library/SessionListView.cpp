#include "ui/library/SessionListView.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppLibrary.h"
#include "app/model/AppRecording.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/FocusRing.h"
#include "ui/controls/MiniWaveIcon.h"
#include "ui/controls/StateDot.h"
#include "ui/library/SessionListModel.h"
#include "ui/theme/SpringValue.h"
#include "ui/theme/Symbol.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace vz {

namespace {

constexpr int kLabelInsetX = 8;
constexpr int kLabelInsetTop = 4;

QFont labelFont() {
    return textStyleFont(TextStyle::caption, QFont::Medium);
}

} // namespace

// Paints rows from the list model and the view's springs; sizes are fixed per kind of row.
class SessionListView::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(SessionListView& view) : QStyledItemDelegate(&view), m_view(view) { updateMetrics(); }

    void updateMetrics() {
        m_rowHeight = SessionRow::height();
        m_labelHeight = kLabelInsetTop + static_cast<int>(std::ceil(QFontMetricsF(labelFont()).height()));
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const int width = m_view.viewport()->width();
        if (m_view.m_rows.isHeader(index.row())) {
            return {width, m_labelHeight + kRowSpacing};
        }
        const bool last = index.row() == m_view.m_rows.rowCount() - 1;
        return {width, m_rowHeight + (last ? kBottomPadding : kRowSpacing)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int row = index.row();
        const Theme& theme = Theme::instance();
        if (m_view.m_rows.isHeader(row)) {
            painter->save();
            painter->setFont(labelFont());
            painter->setPen(theme.color(AppTheme::textMuted));
            const QRect label = option.rect.adjusted(kSidePadding + kLabelInsetX, kLabelInsetTop,
                                                     -(kSidePadding + kLabelInsetX), -kRowSpacing);
            painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              index.data(Qt::DisplayRole).toString());
            painter->restore();
            return;
        }
        const RecordingSession* session = m_view.m_rows.session(row);
        if (!session) {
            return;
        }
        SessionRow::Content content;
        content.title = QString::fromStdString(session->title);
        content.date = m_view.m_rows.dateText(row);
        content.duration = m_view.m_rows.durationText(row);
        content.stateTitle = m_view.m_rows.stateTitle(row);
        content.state = session->state;
        content.isSelected = m_view.m_library.selectedSessionID() == session->id;
        content.showsFocusRing = FocusRing::isShown(&m_view) && row == m_view.currentSessionRow();
        SessionRow::paint(*painter, m_view.rowRect(row), content, m_view.motion(row), theme.reduceMotion(),
                          m_view.iconFor(*session, content.isSelected));
    }

    int rowHeight() const { return m_rowHeight; }

private:
    SessionListView& m_view;
    int m_rowHeight = 70;
    int m_labelHeight = 20;
};

SessionListView::SessionListView(AppLibrary& library, const AppRecording& recording, AppLanguage language,
                                 SessionListModel& rows, QWidget* parent)
    : QListView(parent), m_library(library), m_language(language), m_rows(rows),
      m_delegate(new Delegate(*this)), m_waveIcon(new MiniWaveIcon(this)) {
    setObjectName(QStringLiteral("libraryList"));
    m_waveIcon->hide();
    setItemDelegate(m_delegate);
    setModel(&m_rows);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab brings the focus; a click brings it only on a row (see takeKeyboardOn), never on the space
    // around the rows.
    setFocusPolicy(Qt::TabFocus);
    // The view scrolls only for the keyboard, never because the library chose another session.
    setAutoScroll(false);
    setAccessibleName(AppLocalization::value(AppText::libraryTitle, m_language));
    FocusRing::track(this);
    setMouseTracking(true);
    setResizeMode(QListView::Adjust);
    setSpacing(0);
    setUniformItemSizes(false);

    connect(&m_library, &AppLibrary::selectedSessionIDChanged, this, &SessionListView::followSelection);
    // The selected row's duration runs while it records.
    connect(&recording, &AppRecording::recordingElapsedChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&m_rows, &QAbstractItemModel::dataChanged, this, &SessionListView::syncSelectionModel);
    connect(&m_rows, &QAbstractItemModel::rowsInserted, this, &SessionListView::syncSelectionModel);
    const auto rowsMoved = [this] {
        // The row under the pointer may be another session now.
        setHovered(sessionAt(viewport()->mapFromGlobal(QCursor::pos())));
        syncSelectionModel();
    };
    connect(&m_rows, &QAbstractItemModel::rowsRemoved, this, rowsMoved);
    connect(&m_rows, &QAbstractItemModel::modelReset, this, rowsMoved);
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        m_delegate->updateMetrics();
        scheduleDelayedItemsLayout();
        viewport()->update();
    });
    m_selected = m_library.selectedSessionID();
    syncSelectionModel();
}

SessionListView::~SessionListView() = default;

QRect SessionListView::rowRect(int row) const {
    const QRect item = visualRect(m_rows.index(row));
    return QRect(item.left() + kSidePadding, item.top(), item.width() - 2 * kSidePadding,
                 m_delegate->rowHeight());
}

SessionRowMotion SessionListView::motion(int row) const {
    const RecordingSession* session = m_rows.session(row);
    if (!session) {
        return {};
    }
    const auto found = m_motions.find(session->id);
    if (found == m_motions.end()) {
        return {0, m_library.selectedSessionID() == session->id ? 1.0 : 0.0, 0};
    }
    return {found->second.hover->value(), found->second.selection->value(), found->second.press->value()};
}

SessionListView::Motion& SessionListView::motionFor(const Uuid& id, bool selected) {
    auto found = m_motions.find(id);
    if (found == m_motions.end()) {
        const auto repaint = [this] { viewport()->update(); };
        Motion motion{new SpringValue(0, repaint, this), new SpringValue(selected ? 1 : 0, repaint, this),
                      new SpringValue(0, repaint, this)};
        found = m_motions.emplace(id, motion).first;
    }
    return found->second;
}

std::optional<Uuid> SessionListView::sessionAt(const QPoint& position) const {
    const QModelIndex index = indexAt(position);
    const RecordingSession* session = index.isValid() ? m_rows.session(index.row()) : nullptr;
    if (!session || !rowRect(index.row()).contains(position)) {
        return std::nullopt;
    }
    return session->id;
}

void SessionListView::setHovered(const std::optional<Uuid>& id) {
    if (id == m_hovered) {
        return;
    }
    const bool reduceMotion = Theme::instance().reduceMotion();
    const std::optional<Uuid> selected = m_library.selectedSessionID();
    if (m_hovered) {
        motionFor(*m_hovered, selected == m_hovered).hover->animateTo(0, Springs::hover, reduceMotion);
    }
    m_hovered = id;
    if (m_hovered) {
        motionFor(*m_hovered, selected == m_hovered).hover->animateTo(1, Springs::hover, reduceMotion);
    }
    viewport()->update();
}

void SessionListView::setPressed(const std::optional<Uuid>& id) {
    const bool reduceMotion = Theme::instance().reduceMotion();
    const std::optional<Uuid> selected = m_library.selectedSessionID();
    for (auto& [sessionId, motion] : m_motions) {
        if (motion.press->target() != 0 && sessionId != id) {
            motion.press->animateTo(0, Springs::press, reduceMotion);
        }
    }
    if (id) {
        motionFor(*id, selected == id).press->animateTo(1, Springs::press, reduceMotion);
    }
    viewport()->update();
}

void SessionListView::followSelection() {
    const std::optional<Uuid> selected = m_library.selectedSessionID();
    if (selected == m_selected) {
        return;
    }
    const bool reduceMotion = Theme::instance().reduceMotion();
    if (m_selected) {
        motionFor(*m_selected, true).selection->animateTo(0, Springs::selection, reduceMotion);
    }
    m_selected = selected;
    if (m_selected) {
        motionFor(*m_selected, false).selection->animateTo(1, Springs::selection, reduceMotion);
    }
    syncSelectionModel();
    viewport()->update();
}

void SessionListView::syncSelectionModel() {
    const std::optional<Uuid> selected = m_library.selectedSessionID();
    const int row = selected ? m_rows.rowOf(*selected) : -1;
    if (row < 0) {
        if (selectionModel()->hasSelection()) {
            selectionModel()->clearSelection();
        }
    } else {
        const QModelIndex index = m_rows.index(row);
        if (!selectionModel()->isSelected(index) || selectionModel()->selectedIndexes().size() != 1) {
            selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        }
    }
    syncCurrentRow();
}

void SessionListView::syncCurrentRow() {
    const int first = sessionRowFrom(0, 1);
    setFocusPolicy(first >= 0 ? Qt::TabFocus : Qt::NoFocus);
    const std::optional<Uuid> selected = m_library.selectedSessionID();
    int row = m_arrivingRow >= 0 ? m_arrivingRow : (selected ? m_rows.rowOf(*selected) : -1);
    if (row < 0) {
        row = first;
    }
    setKeyboardRow(row);
}

void SessionListView::setKeyboardRow(int row) {
    // Assistive technology reads the view's current index as the focused object, so the view has
    // one only while it has the focus; the selection stays as it is either way.
    const QModelIndex index = hasFocus() && row >= 0 ? m_rows.index(row) : QModelIndex();
    if (index != currentIndex()) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        viewport()->update();
    }
}

int SessionListView::currentSessionRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() && m_rows.session(current.row()) != nullptr ? current.row() : -1;
}

int SessionListView::focusedRow() const {
    return hasFocus() ? currentSessionRow() : -1;
}

// The first session row from `row` on, going by `step` (1 or -1), or -1 past the end.
int SessionListView::sessionRowFrom(int row, int step) const {
    for (; row >= 0 && row < m_rows.rowCount(); row += step) {
        if (m_rows.session(row) != nullptr) {
            return row;
        }
    }
    return -1;
}

void SessionListView::chooseRow(int row) {
    const RecordingSession* session = m_rows.session(row);
    if (session == nullptr) {
        return;
    }
    const Uuid id = session->id;
    setKeyboardRow(row);
    scrollToRow(row);
    viewport()->update();
    m_library.select(id);
}

void SessionListView::scrollToRow(int row) {
    if (row < 0) {
        return;
    }
    // The leading row brings the "Today" label above it along.
    if (row == sessionRowFrom(0, 1)) {
        scrollToTop();
    } else {
        scrollTo(m_rows.index(row), QAbstractItemView::EnsureVisible);
    }
}

QWidget* SessionListView::iconFor(const RecordingSession& session, bool selected) {
    if (selected) {
        return m_waveIcon;
    }
    auto found = m_dots.find(session.state);
    if (found == m_dots.end()) {
        auto* dot = new StateDot(session.state, m_language, this);
        dot->hide();
        found = m_dots.emplace(session.state, dot).first;
    }
    return found->second;
}

QWidget* SessionListView::iconFor(int row) {
    const RecordingSession* session = m_rows.session(row);
    return session ? iconFor(*session, m_library.selectedSessionID() == session->id) : nullptr;
}

std::unique_ptr<QMenu> SessionListView::contextMenuFor(int row) {
    const RecordingSession* session = m_rows.session(row);
    if (!session || !m_library.canDeleteSession(*session)) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("libraryRowMenu"));
    const Theme& theme = Theme::instance();
    QAction* remove =
        menu->addAction(QIcon(Symbol::pixmap(QStringLiteral("trash"), 16, theme.color(AppTheme::record),
                                             devicePixelRatioF())),
                        AppLocalization::value(AppText::deleteRecording, m_language));
    remove->setObjectName(QStringLiteral("deleteRecordingAction"));
    const RecordingSession copy = *session;
    connect(remove, &QAction::triggered, this, [this, copy] { emit deleteRequested(copy); });
    return menu;
}

void SessionListView::mouseMoveEvent(QMouseEvent* event) {
    const std::optional<Uuid> under = sessionAt(event->position().toPoint());
    setHovered(under);
    if (m_pressed) {
        // A press that leaves its row lets go of it, and takes it again on return.
        const bool inside = under == m_pressed;
        auto& press = motionFor(*m_pressed, m_library.selectedSessionID() == m_pressed).press;
        press->animateTo(inside ? 1 : 0, Springs::press, Theme::instance().reduceMotion());
    }
}

void SessionListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    m_pressed = sessionAt(event->position().toPoint());
    setPressed(m_pressed);
    event->accept();
}

void SessionListView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const std::optional<Uuid> pressed = m_pressed;
    m_pressed.reset();
    setPressed(std::nullopt);
    if (pressed && sessionAt(event->position().toPoint()) == pressed) {
        takeKeyboardOn(m_rows.rowOf(*pressed));
        m_library.select(*pressed);
    }
    event->accept();
}

void SessionListView::takeKeyboardOn(int row) {
    if (hasFocus()) {
        return;
    }
    // The keyboard comes before the choice, straight onto the row: a screen reader hears that row
    // alone, and the detail pane that the choice changes has no control with the keyboard to move on.
    m_arrivingRow = row;
    setFocus(Qt::MouseFocusReason);
    m_arrivingRow = -1;
}

void SessionListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A second click is one more press of the row.
    mousePressEvent(event);
}

void SessionListView::leaveEvent(QEvent* event) {
    setHovered(std::nullopt);
    QListView::leaveEvent(event);
}

void SessionListView::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The menu key as the window system reports it: the focused row's menu, at the row.
        const int row = currentSessionRow();
        if (row >= 0) {
            openMenu(row, viewport()->mapToGlobal(rowRect(row).center()));
        }
    } else {
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid()) {
            openMenu(index.row(), event->globalPos());
        }
    }
    event->accept();
}

void SessionListView::openMenu(int row, const QPoint& globalPosition) {
    if (std::unique_ptr<QMenu> menu = contextMenuFor(row)) {
        // Open, not run in a loop of its own: the request that opened it is done once it shows, as
        // for the menus of Qt's own controls.
        QMenu* shown = menu.release();
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->popup(globalPosition);
    }
}

void SessionListView::keyPressEvent(QKeyEvent* event) {
    const int current = currentSessionRow();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // The menu key and Shift+F10 pass: they come back as a keyboard request for the row's menu.
    if (current < 0 || modifiers != Qt::NoModifier) {
        event->ignore();
        return;
    }
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Up:
        target = sessionRowFrom(current - 1, -1);
        break;
    case Qt::Key_Down:
        target = sessionRowFrom(current + 1, 1);
        break;
    case Qt::Key_Home:
        target = sessionRowFrom(0, 1);
        break;
    case Qt::Key_End:
        target = sessionRowFrom(m_rows.rowCount() - 1, -1);
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // As many rows as the view shows, stopping at the end.
        const int step = event->key() == Qt::Key_PageDown ? 1 : -1;
        const int rows = std::max(1, viewport()->height() / (m_delegate->rowHeight() + kRowSpacing));
        target = current;
        for (int i = 0; i < rows; ++i) {
            const int next = sessionRowFrom(target + step, step);
            if (next < 0) {
                break;
            }
            target = next;
        }
        break;
    }
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The row is a button: pressing it chooses it.
        target = current;
        break;
    default:
        event->ignore();
        return;
    }
    if (target >= 0) {
        chooseRow(target);
    }
    event->accept();
}

// The rows are painted on the viewport, which a repaint of the view itself leaves alone.
void SessionListView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    syncCurrentRow();
    if (FocusRing::isShown(this)) {
        scrollToRow(currentSessionRow());
    }
    viewport()->update();
}

void SessionListView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    // A popup over the list (the row's own menu) only borrows the keyboard: the row stays the current
    // one, and is where the keyboard comes back to when the popup closes.
    if (event->reason() != Qt::PopupFocusReason) {
        setKeyboardRow(-1);
    }
    viewport()->update();
}

void SessionListView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    if (underMouse()) {
        setHovered(sessionAt(viewport()->mapFromGlobal(QCursor::pos())));
    }
}

} // namespace vz
