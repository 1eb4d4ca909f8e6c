#pragma once

#include "core/memo/codex/CodexReadiness.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>

namespace vz::test {

inline CodexReadiness readyAt(const std::string& path) {
    return CodexReadiness{.status = CodexReadiness::Status::ready,
                          .executableURL = std::filesystem::path(path)};
}

// A tool check that, while `hanging` is set, answers only when cancelled; each answer says
// whether its check was cancelled.
struct ToolChecks {
    std::mutex mutex;
    bool hanging = true;
    int cancelled = 0;

    CodexReadiness check(std::stop_token stop) {
        bool hang = false;
        {
            const std::lock_guard lock(mutex);
            hang = hanging;
        }
        if (hang) {
            std::mutex waitMutex;
            std::condition_variable_any never;
            std::unique_lock lock(waitMutex);
            never.wait(lock, stop, [] { return false; });
        }
        if (stop.stop_requested()) {
            const std::lock_guard lock(mutex);
            ++cancelled;
            return readyAt("/cancelled");
        }
        return readyAt("/answered");
    }
    void answer() {
        const std::lock_guard lock(mutex);
        hanging = false;
    }
};

} // namespace vz::test
