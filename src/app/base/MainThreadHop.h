#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>

// The thread sanitizer's annotations for accesses it should not track (its runtime defines them).
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);
#endif

namespace vz {

#if defined(__SANITIZE_THREAD__)
namespace detail {

// Qt's event queue orders a post before its delivery with a mutex inside libQt6Core, which the
// thread sanitizer does not see, so it would take every step's reads of what the poster wrote for
// races. The hop tells it that order and no more: the hop object, declared last, releases its own
// address each time it is moved, so its last move, into the copy Qt keeps on the heap, comes after
// the step has been moved in beside it; the main thread acquires that address before the step
// runs. What the poster does after the post stays unordered with the step, as it is.
class HopOrder {
public:
    HopOrder() { __tsan_release(this); }
    HopOrder(const HopOrder&) { __tsan_release(this); }
    HopOrder(HopOrder&&) noexcept { __tsan_release(this); }
    HopOrder& operator=(const HopOrder&) = delete;
    HopOrder& operator=(HopOrder&&) = delete;
    ~HopOrder() = default;

    void arrived() { __tsan_acquire(this); }
};

template <class Step> struct OrderedHop {
    Step step;
    HopOrder order; // after `step`, so that it is moved last

    void operator()() {
        order.arrived();
        step();
    }
};

// Qt's post itself: Qt puts the call on the main thread's list of posted events under that list's
// mutex inside libQt6Core, where the sanitizer sees the list's memory grow and move on each posting
// thread but not the lock, and takes two posts from two workers for a race. For the length of the
// post this thread's memory accesses are not tracked (its synchronisation still is, the hop's
// included); what it does before and after the post, and everything the main thread does, is.
class UntrackedQtPost {
public:
    UntrackedQtPost() {
        AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
        AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
    }
    UntrackedQtPost(const UntrackedQtPost&) = delete;
    UntrackedQtPost& operator=(const UntrackedQtPost&) = delete;
    ~UntrackedQtPost() {
        AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
        AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
    }
};

} // namespace detail
#endif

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
    const detail::UntrackedQtPost untracked;
    QMetaObject::invokeMethod(application, detail::OrderedHop<decltype(step)>{std::move(step)},
                              Qt::QueuedConnection);
#else
    QMetaObject::invokeMethod(application, std::move(step), Qt::QueuedConnection);
#endif
}

} // namespace vz
