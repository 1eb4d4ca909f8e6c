#pragma once

#include "support/WaitUntil.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace vz::test {

struct TestApplicationOptions {
    enum class Display {
        // Widgets draw nowhere: no display is needed.
        offscreen,
        // A private X server with a window manager (kept to the end of the process), for tests
        // that need real window positions, focus or a window manager's answers.
        privateX11,
    };
    Display display = Display::offscreen;
};

namespace detail {

// Runs the application's events when the caller is on its thread; deferred deletes too, which
// a plain processEvents() outside an event loop leaves pending.
inline bool pumpQtEvents(std::chrono::milliseconds slice) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() != application->thread()) {
        return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(slice.count()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

// Every program that includes this header waits with Qt's events running, whoever made the
// application.
inline const bool kQtEventPumpInstalled = (setWaitEventPump(&pumpQtEvents), true);

[[noreturn]] inline void applicationFailure(const std::string& message) {
    std::fprintf(stderr, "test application: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

inline bool& madeOnPrivateX11() {
    static bool made = false;
    return made;
}

} // namespace detail

// The process's one Qt application, made on first use and kept to the end (tearing Qt down after
// the tests would race the services it talks to). `Application` is QCoreApplication for model
// tests and QApplication for widget tests; a later call gets the same object, and asking for a
// different kind, or for a private X display when the first call made it without one, stops the
// program with the reason.
template <typename Application = QCoreApplication>
Application& testApplication(const TestApplicationOptions& options = {}) {
    const bool onX11 = options.display == TestApplicationOptions::Display::privateX11;
    if (QCoreApplication* existing = QCoreApplication::instance()) {
        auto* application = qobject_cast<Application*>(existing);
        if (application == nullptr) {
            detail::applicationFailure(std::string("the application is not a ") +
                                       Application::staticMetaObject.className());
        }
        if (onX11 && !detail::madeOnPrivateX11()) {
            detail::applicationFailure("the application was made without a private X display");
        }
        return *application;
    }
    if (onX11) {
        std::string error;
        static std::unique_ptr<XvfbDisplay> display = XvfbDisplay::start(error);
        if (!display) {
            detail::applicationFailure("no private X display: " + error);
        }
        qputenv("DISPLAY", QByteArray::fromStdString(display->display()));
        qputenv("QT_QPA_PLATFORM", "xcb");
        detail::madeOnPrivateX11() = true;
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "vz-test";
    static char* argv[] = {name, nullptr};
    return *new Application(argc, argv);
}

// A round trip through the application's event queue: what was posted to the main thread before
// this call has run when it answers true.
inline bool drainPostedEvents(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto ran = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [ran] { *ran = true; }, Qt::QueuedConnection);
    return waitUntil([&] { return *ran; }, limit);
}

} // namespace vz::test
