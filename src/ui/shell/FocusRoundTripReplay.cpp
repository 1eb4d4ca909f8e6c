#include "ui/shell/FocusRoundTripReplay.h"

#include "app/base/AppLog.h"
#include "platform/desktop/X11FocusRoundTripWatcher.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace vz {

void FocusRoundTripReplay::install() {
    // One for the application's life; a later application (as in tests) gets its own.
    static QPointer<FocusRoundTripReplay> replay;
    if (replay == nullptr && qApp != nullptr) {
        replay = new FocusRoundTripReplay;
    }
}

FocusRoundTripReplay::FocusRoundTripReplay() : QObject(qApp) {
    auto* watcher = new X11FocusRoundTripWatcher(this);
    connect(watcher, &X11FocusRoundTripWatcher::roundTripUnnoticed, this,
            [](QWindow* window) { replay(*window); });
}

void FocusRoundTripReplay::replay(QWindow& window) {
    QWidget* widget = nullptr;
    for (QWidget* topLevel : QApplication::topLevelWidgets()) {
        if (topLevel->windowHandle() == &window) {
            widget = topLevel;
        }
    }
    // An open menu keeps the keyboard; Qt gives the window no activation of its own under one either.
    if (widget == nullptr || QApplication::activeWindow() != widget ||
        QApplication::activePopupWidget() != nullptr) {
        return;
    }
    qCInfo(shellLog).noquote() << QStringLiteral(
                                      "the keyboard came back to the window \"%1\" from another "
                                      "program's before Qt saw it leave: its activation is told again")
                                      .arg(widget->windowTitle());
    // What Qt does for a window system's activation, which these calls stand for.
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(widget);
}

} // namespace vz
