#include "ui/transcript/TranscriptRowsView.h"

#include "ui/controls/FocusRing.h"
#include "ui/transcript/TranscriptRowModel.h"
#include "ui/transcript/TranscriptSegmentRow.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>

namespace vz {

namespace {

constexpr double kFocusRingRadius = 8;

} // namespace

TranscriptRowsView::TranscriptRowsView(TranscriptRowModel& model, QWidget* parent)
    : QListView(parent), m_model(model) {
    setModel(&model);
    setItemDelegate(new TranscriptSegmentRow(this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAutoScroll(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { updateGeometry(); });
    FocusRing::track(this);
}

void TranscriptRowsView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (FocusRing::isShown(this)) {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath ring;
        ring.addRoundedRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1), kFocusRingRadius,
                            kFocusRingRadius);
        FocusRing::paint(painter, ring, this);
    }
}

// The rows are painted on the viewport, which a repaint of the view itself leaves alone.
// Assistive technology reads the view's current index as the focused object, so the view holds
// its keyboard row as the current index only while it has the focus, and takes it back on return.
void TranscriptRowsView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    if (m_keyboardRow.isValid() && !currentIndex().isValid()) {
        selectionModel()->setCurrentIndex(m_keyboardRow, QItemSelectionModel::NoUpdate);
    }
    m_keyboardRow = QPersistentModelIndex();
    viewport()->update();
}

void TranscriptRowsView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    if (currentIndex().isValid()) {
        m_keyboardRow = QPersistentModelIndex(currentIndex());
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    viewport()->update();
}

QString TranscriptRowsView::selectedText() const {
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList texts;
    for (const QModelIndex& index : rows) {
        texts << QString::fromStdString(m_model.segment(index.row()).text);
    }
    return texts.join(QLatin1Char('\n'));
}

void TranscriptRowsView::copySelection() const {
    const QString text = selectedText();
    if (!text.isEmpty()) {
        QApplication::clipboard()->setText(text);
    }
}

int TranscriptRowsView::heightForWidth(int width) const {
    return m_model.totalHeight(width);
}

QSize TranscriptRowsView::sizeHint() const {
    const int width = std::max(this->width(), 200);
    return {width, heightForWidth(width)};
}

QSize TranscriptRowsView::minimumSizeHint() const {
    return {0, 0};
}

void TranscriptRowsView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void TranscriptRowsView::wheelEvent(QWheelEvent* event) {
    // The column around the list scrolls.
    event->ignore();
}

void TranscriptRowsView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // The rows wrap again at the new width, which changes the height.
    if (heightForWidth(width()) != height()) {
        updateGeometry();
    }
}

} // namespace vz
