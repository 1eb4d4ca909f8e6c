#pragma once

#include <exception>
#include <string>
#include <utility>

namespace vz {

// The one guard at the edge of every thread the program starts, and of a library's entry that
// runs threads of its own. Whatever the work throws (an allocation that failed, a file-system
// error, a bad index in the standard library, anything) is handed to `failed`, which turns it into
// that work's own result: its error, reported where the work's result goes. The thread then ends
// as after any other failure, and the program goes on.
class WorkGuard {
public:
    // `failed(std::exception_ptr)` returns what `work()` returns; it must not throw.
    template <class Work, class Failed> static auto run(Work&& work, Failed&& failed) -> decltype(work()) {
        try {
            return std::forward<Work>(work)();
        } catch (...) {
            return std::forward<Failed>(failed)(std::current_exception());
        }
    }

    // The exception in words, for an error's detail or a log line: its message, or what it was
    // when it has none worth showing.
    static std::string describe(const std::exception_ptr& failure) noexcept;
};

} // namespace vz
