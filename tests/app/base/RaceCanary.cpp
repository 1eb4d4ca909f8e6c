// Built and run in the thread-sanitizer build only, where CTest expects it to be reported (see
// tests/app/CMakeLists.txt). It shows that a race of the program's own kind is still found with the
// suppressions in place, where the program's races on the main thread run: inside Qt's dispatch of
// a posted step. A worker hands a step to the main thread through postToMainThread, as the
// program's workers do, and beside that hand-off bumps a counter with no lock, which the step
// reads. The hand-off orders what the worker did before it, not what it does after, so the bump and
// the read are a race and the sanitizer must say so. Every frame of Qt's that called the step is on
// the read's stack, so a suppression that matches Qt's dispatch hides it and the canary fails.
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

TEST(RaceCanary, ACounterBumpedBesideAHandOffToTheMainThreadIsReportedInsideQtsDispatch) {
    test::testApplication();
    QObject owner;
    const QPointer<QObject> guard(&owner);
    // Deliberately neither locked nor atomic, and on the heap on its own: the sanitizer remembers
    // only the last few accesses to each 8 bytes of memory, and the flags beside it, read and written
    // over and over, could push the bump out of that memory before the read.
    const auto bumps = std::make_unique<int>(0);
    // Tells the step that the bump is done without ordering it: the sanitizer takes a relaxed atomic
    // for no hand-off at all. The step waits for it so that its read is the second access, the one
    // whose whole stack, Qt's dispatch with it, the report shows and the suppressions are held to.
    std::atomic<bool> bumped = false;
    std::atomic<bool> read = false;
    int seen = -1;
    // The worker stays until the step has read: its end would hand everything over.
    std::jthread worker([guard, bumps = bumps.get(), &bumped, &read, &seen] {
        postToMainThread(guard, [bumps, &bumped, &read, &seen](QObject&) {
            while (!bumped.load(std::memory_order_relaxed)) {
                std::this_thread::yield();
            }
            seen = *bumps; // nothing orders the bump and this read
            read = true;
        });
        ++*bumps;
        bumped.store(true, std::memory_order_relaxed);
        while (!read.load()) {
            std::this_thread::yield();
        }
    });
    EXPECT_TRUE(test::waitUntil([&] { return read.load(); }));
    EXPECT_EQ(seen, 1);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
