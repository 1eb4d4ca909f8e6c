// Built and run in the thread-sanitizer build only, where CTest expects it to be reported (see
// tests/platform/pulse/CMakeLists.txt). It shows that a race of the program's own kind is still found
// with the suppressions in place on libpulse's thread, where the program's callbacks run: a request
// of a connection to a private sound server calls back on the connection's thread, and the callback
// reads a value that the test's thread wrote with no lock after it made the request. Making the
// request let go of the main loop's lock, which orders what came before it, not what comes after, so
// the write and the read are a race and the sanitizer must say so. libpulse's frames are on the
// read's stack, so a suppression that matches libpulse's dispatch of its callbacks hides it and the
// canary fails.
#include "platform/pulse/PulseConnection.h"
#include "support/HeadlessSoundServer.h"
#include "support/WaitUntil.h"

#include <pulse/pulseaudio.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

struct Shared {
    // Deliberately neither locked nor atomic, and on the heap on its own (see RaceCanary.cpp).
    std::unique_ptr<int> value = std::make_unique<int>(0);
    // Tells the callback that the write is done without ordering it: the sanitizer takes a relaxed
    // atomic for no hand-off at all. The callback waits for it so that its read is the second access,
    // the one whose whole stack, libpulse's frames with it, the report shows.
    std::atomic<bool> written = false;
    std::atomic<bool> read = false;
    int seen = -1;
};

void onServerInfo(pa_context*, const pa_server_info*, void* userdata) {
    auto& shared = *static_cast<Shared*>(userdata);
    while (!shared.written.load(std::memory_order_relaxed)) {
        std::this_thread::yield();
    }
    shared.seen = *shared.value; // nothing orders the write and this read
    shared.read = true;
}

TEST(PulseCallbackRaceCanary, AValueWrittenBesideARequestAndReadInItsCallbackIsReported) {
    std::string error;
    const auto server = test::HeadlessSoundServer::start(error);
    ASSERT_NE(server, nullptr) << error;
    auto connection = PulseConnection::connect("race canary");
    ASSERT_TRUE(connection.has_value()) << connection.error().description();

    Shared shared;
    {
        PulseConnection::Lock lock(**connection);
        pa_operation* request = pa_context_get_server_info((*connection)->context(), &onServerInfo, &shared);
        ASSERT_NE(request, nullptr);
        pa_operation_unref(request);
    }
    *shared.value = 1;
    shared.written.store(true, std::memory_order_relaxed);
    EXPECT_TRUE(test::waitUntil([&] { return shared.read.load(); }));
    EXPECT_EQ(shared.seen, 1);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
