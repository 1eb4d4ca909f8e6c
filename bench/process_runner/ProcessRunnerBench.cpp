// Measures what the process runner costs on top of the bare system calls it is built on:
// spawning and reaping /bin/true, and draining 100 MB of a child's output; and what sanitising a
// full 1 MiB stream costs when it is one run of name characters full of secret words, beside
// 1 MiB of ordinary words. Each figure is
// taken beside its bare reference in the same run, in alternating rounds; the best round of
// each side counts, which keeps other load on the machine out of the ratio as far as possible.

#include "core/process/FileHandleReader.h"
#include "core/process/SystemProcessRunner.h"
#include "core/text/UserFacingDiagnostics.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kTrue = "/bin/true";
constexpr const char* kHead = "/usr/bin/head";
constexpr long long kCaptureBytes = 100LL * 1024 * 1024;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_process_runner: %s\n", what.c_str());
    std::exit(1);
}

// Seconds per call of `body`, averaged over `iterations` calls.
double secondsPerCall(int iterations, const std::function<void()>& body) {
    const auto start = Clock::now();
    for (int i = 0; i < iterations; ++i) {
        body();
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / iterations;
}

void bareSpawnAndWait() {
    char* argv[] = {const_cast<char*>(kTrue), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, kTrue, nullptr, nullptr, argv, environ) != 0) {
        fail("posix_spawn /bin/true");
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
}

void runnerSpawnAndWait(vz::SystemProcessRunner& runner) {
    const auto result = runner.run(kTrue, {}, {.timeoutSeconds = 30.0});
    if (!result || result->exitCode != 0) {
        fail("runner /bin/true");
    }
}

// The plain way: one pipe, spawn, a read loop of the same read size to end of file, reap.
void bareCapture() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        fail("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    const std::string count = std::to_string(kCaptureBytes);
    char* argv[] = {const_cast<char*>(kHead), const_cast<char*>("-c"), const_cast<char*>(count.c_str()),
                    const_cast<char*>("/dev/zero"), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, kHead, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        fail("posix_spawn head");
    }
    const auto buffer = std::make_unique<char[]>(vz::FileHandleReader::kReadSize);
    long long total = 0;
    for (;;) {
        const ssize_t n = read(fds[0], buffer.get(), vz::FileHandleReader::kReadSize);
        if (n <= 0) {
            break;
        }
        total += n;
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (total != kCaptureBytes) {
        fail("bare capture read " + std::to_string(total) + " bytes");
    }
}

void runnerCapture(vz::SystemProcessRunner& runner) {
    const auto result =
        runner.run(kHead, {"-c", std::to_string(kCaptureBytes), "/dev/zero"}, {.timeoutSeconds = 120.0});
    if (!result || result->exitCode != 0 || !result->stdoutTruncated) {
        fail("runner capture");
    }
}

constexpr std::size_t kSanitizedBytes = 1024 * 1024;

std::string filled(std::string_view piece) {
    std::string text;
    text.reserve(kSanitizedBytes + piece.size());
    while (text.size() < kSanitizedBytes) {
        text += piece;
    }
    text.resize(kSanitizedBytes);
    return text;
}

void sanitize(const std::string& text) {
    const std::string line = vz::UserFacingDiagnostics::sanitizeExternalProcessOutput(text, "fallback");
    if (line.empty()) {
        fail("sanitizer returned nothing");
    }
}

struct Figure {
    double ours = std::numeric_limits<double>::infinity();
    double ref = std::numeric_limits<double>::infinity();
};

Figure measure(int rounds, int iterations, const std::function<void()>& ours,
               const std::function<void()>& ref) {
    Figure best;
    for (int round = 0; round < rounds; ++round) {
        best.ref = std::min(best.ref, secondsPerCall(iterations, ref));
        best.ours = std::min(best.ours, secondsPerCall(iterations, ours));
    }
    return best;
}

void report(const char* name, const char* unit, double scale, const Figure& figure, double target) {
    const double ratio = figure.ours / figure.ref;
    std::printf("BENCH %s ours=%.1f%s ref=%.1f%s ratio=%.2f target=<=%.1fx met=%s\n", name,
                figure.ours * scale, unit, figure.ref * scale, unit, ratio, target,
                ratio <= target ? "yes" : "no");
}

} // namespace

int main() {
    vz::SystemProcessRunner runner;

    // Warm up the page cache and the dynamic loader's files for both programs.
    bareSpawnAndWait();
    runnerSpawnAndWait(runner);
    bareCapture();

    const Figure spawn = measure(
        7, 200, [&] { runnerSpawnAndWait(runner); }, bareSpawnAndWait);
    const Figure capture = measure(
        5, 3, [&] { runnerCapture(runner); }, bareCapture);

    const std::string worst = filled("TOKEN");
    const std::string words = filled("the quick brown fox jumps over the lazy dog\n");
    const Figure sanitizing = measure(
        3, 1, [&] { sanitize(worst); }, [&] { sanitize(words); });

    std::printf("spawn and wait of %s: runner %.1f us, bare posix_spawn + waitpid %.1f us\n", kTrue,
                spawn.ours * 1e6, spawn.ref * 1e6);
    std::printf("capture of %lld bytes: runner %.1f ms, bare read loop %.1f ms\n", kCaptureBytes,
                capture.ours * 1e3, capture.ref * 1e3);
    report("process_runner_spawn", "us", 1e6, spawn, 1.5);
    report("process_runner_capture_100MB", "ms", 1e3, capture, 1.2);
    report("sanitize_1MiB_worst", "ms", 1e3, sanitizing, 3.0);
    return 0;
}
