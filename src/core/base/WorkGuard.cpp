/*
 * Turns a captured exception into a short message. `describeOrThrow` rethrows the exception to
 * sort it by type, and `describe` catches anything that building the message throws in turn.
 */
#include "core/base/WorkGuard.h"

#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

namespace vz {

namespace {

// A null pointer and an exception not derived from `std::exception` both read "unknown failure";
// an empty `what()` gives plain "internal error".
std::string describeOrThrow(const std::exception_ptr& failure) {
    try {
        if (failure) {
            std::rethrow_exception(failure);
        }
        return "unknown failure";
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::filesystem::filesystem_error& error) {
        return std::string("file system error: ") + error.what();
    } catch (const std::exception& error) {
        const std::string what = error.what();
        return what.empty() ? std::string("internal error") : "internal error: " + what;
    } catch (...) {
        return "unknown failure";
    }
}

} // namespace

std::string WorkGuard::describe(const std::exception_ptr& failure) noexcept {
    try {
        return describeOrThrow(failure);
    } catch (...) {
        // Short enough to need no allocation.
        return "out of memory";
    }
}

} // namespace vz
