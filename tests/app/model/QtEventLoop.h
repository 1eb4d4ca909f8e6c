#pragma once

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <functional>

namespace vz::test {

// The process's one Qt application, made on first use and kept to the end, so queued calls
// from worker threads have an event loop to land in.
inline QCoreApplication& testApplication() {
    static int argc = 1;
    static char name[] = "vz-app-test";
    static char* argv[] = {name, nullptr};
    // A widget test has made its QApplication already; there is only ever one.
    static QCoreApplication* application =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *application;
}

// Runs queued events until `done` holds or `limit` has passed; gives `done` at the end.
inline bool processEventsUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    testApplication();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::yieldCurrentThread();
    }
    return done();
}

} // namespace vz::test
