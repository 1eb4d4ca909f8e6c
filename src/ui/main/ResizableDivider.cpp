#include "ui/main/ResizableDivider.h"

#include "core/theme/AppTheme.h"
#include "ui/theme/Theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace vz {

ResizableDivider::ResizableDivider(ResizableDividerEdge edge, double minWidth, double maxWidth,
                                   Binding binding, QWidget* parent)
    : QWidget(parent), m_edge(edge), m_minWidth(minWidth), m_maxWidth(maxWidth),
      m_binding(std::move(binding)) {
    setCursor(Qt::SplitHCursor);
    setObjectName(edge == ResizableDividerEdge::leadingPane ? QStringLiteral("libraryDivider")
                                                            : QStringLiteral("memoDivider"));
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ResizableDivider::paintEvent(QPaintEvent*) {
    if (height() <= 2 * kLineInset) {
        return;
    }
    QPainter painter(this);
    const double x = std::floor(width() / 2.0);
    painter.fillRect(QRectF(x, kLineInset, 1, height() - 2 * kLineInset),
                     Theme::instance().color(AppTheme::strokeSubtle));
}

void ResizableDivider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_startLocationInWindow = event->scenePosition().x();
    m_startWidth = m_binding.effectiveWidth();
    m_binding.setActiveEdge(m_edge);
}

void ResizableDivider::mouseMoveEvent(QMouseEvent* event) {
    // A move that did not start with a press on this divider changes nothing.
    if (!m_startLocationInWindow) {
        return;
    }
    const double distance = event->scenePosition().x() - *m_startLocationInWindow;
    const double wanted =
        m_edge == ResizableDividerEdge::leadingPane ? m_startWidth + distance : m_startWidth - distance;
    m_binding.setWidth(PaneLayoutCalculator::clamp(wanted, m_minWidth, m_maxWidth));
}

void ResizableDivider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_startLocationInWindow.reset();
    // Keep what was on screen: a preferred width the window could not give becomes the width shown.
    m_binding.setWidth(PaneLayoutCalculator::clamp(m_binding.effectiveWidth(), m_minWidth, m_maxWidth));
    m_binding.setActiveEdge(std::nullopt);
}

} // namespace vz
