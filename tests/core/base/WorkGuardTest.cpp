/*
 * Tests WorkGuard::run, which calls the work; when the work throws, the second callable receives
 * what was thrown as an exception_ptr and builds the result. It also tests WorkGuard::describe,
 * whose text begins with a prefix chosen by the type of what was thrown, including a value that is
 * not an exception at all.
 */
#include "core/base/WorkGuard.h"

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(WorkGuard, turnsWhateverTheWorkThrowsIntoItsResult) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"bad_alloc", [] { throw std::bad_alloc(); }, "out of memory"},
        {"filesystem_error",
         [] {
             throw std::filesystem::filesystem_error("cannot open", std::filesystem::path("/x"),
                                                     std::make_error_code(std::errc::permission_denied));
         },
         "file system error: "},
        {"out_of_range", [] { (void)std::vector<int>().at(3); }, "internal error: "},
        {"not an exception", [] { throw 42; }, "unknown failure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // On a thread of its own, as at the edge of a worker: the thread ends and the error is its result.
        std::expected<int, std::string> result;
        // The result is only read after join, once the thread that wrote it has ended.
        std::thread([&] {
            result = WorkGuard::run(
                [&]() -> std::expected<int, std::string> {
                    c.fail();
                    return 1;
                },
                [](const std::exception_ptr& failure) -> std::expected<int, std::string> {
                    return std::unexpected(WorkGuard::describe(failure));
                });
        }).join();
        ASSERT_FALSE(result.has_value());
        // Only the prefix is compared, because the filesystem and range errors add the library's
        // own message after it.
        EXPECT_EQ(result.error().substr(0, c.expected.size()), c.expected);
    }
    // When nothing is thrown, the work's value, 7, comes back instead of the handler's -1.
    EXPECT_EQ(WorkGuard::run([] { return 7; }, [](const std::exception_ptr&) { return -1; }), 7);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
