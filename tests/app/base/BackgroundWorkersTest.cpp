// The worker threads of a main-thread object: a work that throws, whatever it throws, ends as that
// work's failure, reported on the main thread as the owner reports it, and the owner goes on.
#include "app/base/BackgroundWorkers.h"

#include "support/TestApplication.h"

#include <QObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

struct Owner : QObject {
    std::vector<std::string> failures;
    int finished = 0;
};

TEST(BackgroundWorkersTest, AWorkThatThrowsBecomesItsOwnersFailureAndTheOwnerGoesOn) {
    test::testApplication();
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::string cause;
    };
    const std::vector<Case> cases = {
        {"out of memory", [] { throw std::bad_alloc(); }, "out of memory"},
        {"a file-system error",
         [] {
             throw std::filesystem::filesystem_error(
                 "cannot read", std::filesystem::path("/gone"),
                 std::make_error_code(std::errc::no_such_file_or_directory));
         },
         "file system error: "},
        {"an index out of range", [] { (void)std::vector<int>().at(1); }, "internal error: "},
        {"something that is no exception", [] { throw 7; }, "unknown failure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Owner owner;
        const QPointer<Owner> guard(&owner);
        {
            BackgroundWorkers<Owner> workers;
            const auto failed = [](const std::string& cause) -> BackgroundWorkers<Owner>::Step {
                return [cause](Owner& o) { o.failures.push_back(cause); };
            };
            workers.start(
                guard,
                [&](std::stop_token) -> BackgroundWorkers<Owner>::Step {
                    c.fail();
                    return [](Owner& o) { ++o.finished; };
                },
                failed);
            ASSERT_TRUE(test::waitUntil([&] { return owner.failures.size() == 1; }));
            EXPECT_EQ(owner.failures.front().substr(0, c.cause.size()), c.cause) << owner.failures.front();
            EXPECT_EQ(owner.finished, 0);
            // The worker posts its step before it marks itself done.
            EXPECT_TRUE(test::waitUntil([&] { return workers.idle(); }));
            // The next work of the same owner runs as usual.
            workers.start(
                guard,
                [](std::stop_token) -> BackgroundWorkers<Owner>::Step {
                    return [](Owner& o) { ++o.finished; };
                },
                failed);
            ASSERT_TRUE(test::waitUntil([&] { return owner.finished == 1; }));
            EXPECT_EQ(owner.failures.size(), 1u);
        }
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
