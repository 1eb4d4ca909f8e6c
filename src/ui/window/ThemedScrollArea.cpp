#include "ui/window/ThemedScrollArea.h"

#include <QScrollBar>

namespace vz {

ThemedScrollArea::ThemedScrollArea(Qt::Orientations axes, bool showsIndicator, QWidget* parent)
    : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // Only what it scrolls takes focus; a focused control inside is scrolled into view.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QString());
    const auto policy = [showsIndicator](bool scrolls) {
        return scrolls && showsIndicator ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    };
    setHorizontalScrollBarPolicy(policy(axes.testFlag(Qt::Horizontal)));
    setVerticalScrollBarPolicy(policy(axes.testFlag(Qt::Vertical)));
}

void ThemedScrollArea::setContent(QWidget* content) {
    setWidget(content);
    content->setAutoFillBackground(false);
}

} // namespace vz
