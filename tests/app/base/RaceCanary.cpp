// Built and run in the thread-sanitizer build only, where CTest expects it to be reported (see
// tests/app/CMakeLists.txt). It shows that a race of the program's own kind is still found with the
// test preset's suppressions in place: a worker hands a step to the main thread through
// postToMainThread, as the program's workers do, and beside that hand-off bumps a counter with no
// lock, which the main thread reads. The hand-off orders what the worker did before it, not what it
// does after, so the counter's bump and read are a race and the sanitizer must say so.
#include "app/base/MainThreadHop.h"

#include "support/TestApplication.h"

#include <QObject>
#include <QPointer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(RaceCanary, ACounterBumpedBesideAHandOffToTheMainThreadIsReported) {
    test::testApplication();
    QObject owner;
    const QPointer<QObject> guard(&owner);
    bool stepRan = false;
    // Deliberately neither locked nor atomic, and on the heap on its own: the sanitizer remembers
    // only the last few accesses to each 8 bytes of memory, and the flags beside it, read and written
    // over and over on the stack, could push the bump out of that memory before the read.
    const auto bumps = std::make_unique<int>(0);
    // The worker stays until the main thread has read: its end would hand everything over.
    std::atomic<bool> read = false;
    std::jthread worker([guard, &stepRan, bumps = bumps.get(), &read] {
        postToMainThread(guard, [&stepRan](QObject&) { stepRan = true; });
        ++*bumps;
        while (!read.load()) {
            std::this_thread::yield();
        }
    });
    // Nothing orders the bump and this read.
    EXPECT_TRUE(test::waitUntil([&] { return stepRan && *bumps == 1; }));
    read = true;
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
