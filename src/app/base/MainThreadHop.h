#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>

#include <memory>
#endif

namespace vz {

// Hands `work` from any thread to the main thread's event loop, where it runs with the guarded
// object only if that object still lives then. The guard is made on the main thread, where its
// object lives; a copy of it may travel to any thread. Nothing runs once the application is gone.
// Everything the posting thread did before the call happens before `work` runs; what it does after
// the call is not ordered with `work` at all.
//
//     postToMainThread(guard, [level](AppModel& model) { model.appendRecordingLevel(level); });
template <class Target, class Work> void postToMainThread(const QPointer<Target>& guard, Work&& work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return;
    }
    auto step = [guard, work = std::decay_t<Work>(std::forward<Work>(work))]() mutable {
        if (Target* target = guard.data()) {
            work(*target);
        }
    };
#if defined(__SANITIZE_THREAD__)
    // Qt's event queue orders the post before the delivery with a mutex inside libQt6Core, which
    // the thread sanitizer does not see, so it would take every step's reads of what the poster
    // wrote for races. The step's own heap copy stands for this one hop: releasing it before the
    // post and acquiring it when the step runs gives the sanitizer exactly that order, no more;
    // the poster's writes after the post stay unordered with the step, as they are.
    auto hop = std::make_unique<decltype(step)>(std::move(step));
    __tsan_release(hop.get());
    QMetaObject::invokeMethod(
        application,
        [hop = std::move(hop)] {
            __tsan_acquire(hop.get());
            (*hop)();
        },
        Qt::QueuedConnection);
#else
    QMetaObject::invokeMethod(application, std::move(step), Qt::QueuedConnection);
#endif
}

} // namespace vz
