#include "ui/window/WorkAreaFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace vz {

QRect WorkAreaFit::fitted(QSize wanted, const QRect& workArea, const QMargins& frame) {
    const int width = std::max(1, std::min(wanted.width(), workArea.width() - frame.left() - frame.right()));
    const int height =
        std::max(1, std::min(wanted.height(), workArea.height() - frame.top() - frame.bottom()));
    const int outerWidth = width + frame.left() + frame.right();
    const int outerHeight = height + frame.top() + frame.bottom();
    const int left = workArea.left() + std::max(0, (workArea.width() - outerWidth) / 2);
    const int top = workArea.top() + std::max(0, (workArea.height() - outerHeight) / 2);
    return QRect(left + frame.left(), top + frame.top(), width, height);
}

namespace {

QRect workAreaOf(const QWidget& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins frameOf(const QWidget& window) {
    if (window.windowHandle() != nullptr && !window.windowHandle()->frameMargins().isNull()) {
        return window.windowHandle()->frameMargins();
    }
    return WorkAreaFit::kTypicalFrame;
}

} // namespace

QSize WorkAreaFit::clientSpace(const QWidget& window) {
    const QRect workArea = workAreaOf(window);
    if (workArea.isEmpty()) {
        return {};
    }
    const QMargins frame = frameOf(window);
    return {workArea.width() - frame.left() - frame.right(),
            workArea.height() - frame.top() - frame.bottom()};
}

void WorkAreaFit::apply(QWidget& window) {
    const QRect workArea = workAreaOf(window);
    if (workArea.isEmpty()) {
        return;
    }
    const QMargins frame = frameOf(window);
    const QRect placed = fitted(window.size(), workArea, frame);
    if (window.minimumWidth() > placed.width() || window.minimumHeight() > placed.height()) {
        window.setMinimumSize(std::min(window.minimumWidth(), placed.width()),
                              std::min(window.minimumHeight(), placed.height()));
    }
    window.resize(placed.size());
    // move() places the frame's top-left corner.
    window.move(placed.topLeft() - QPoint(frame.left(), frame.top()));
}

} // namespace vz
