#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <type_traits>
#include <utility>

namespace vz {

// Hands `work` from any thread to the main thread's event loop, where it runs with the guarded
// object only if that object still lives then. The guard is made on the main thread, where its
// object lives; a copy of it may travel to any thread. Nothing runs once the application is gone.
//
//     postToMainThread(guard, [level](AppModel& model) { model.appendRecordingLevel(level); });
template <class Target, class Work> void postToMainThread(const QPointer<Target>& guard, Work&& work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(
        application,
        [guard, work = std::decay_t<Work>(std::forward<Work>(work))]() mutable {
            if (Target* target = guard.data()) {
                work(*target);
            }
        },
        Qt::QueuedConnection);
}

} // namespace vz
