// A refresh pressed as the sound server comes back must show it no later than waiting does. The
// server stays away long enough for the monitor's pause between tries to reach its longest, then
// comes back; the time counts from the moment it answers until the monitor has seen it, with a
// look asked for at that moment (ours) and without (the reference: what a refresh that only
// re-read the last look waited for), in alternating rounds.

#include "platform/pulse/SoundServerMonitor.h"
#include "support/HeadlessSoundServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

bool seen(const vz::SoundServerMonitor& monitor) {
    return monitor.snapshot().microphoneAccess == vz::SoundServerAccess::authorized;
}

bool gone(const vz::SoundServerMonitor& monitor) {
    return monitor.snapshot().microphoneAccess == vz::SoundServerAccess::restricted;
}

// Polls `condition` every millisecond for at most `limit`; whether it came to hold.
template <class Condition> bool waitFor(Condition condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

} // namespace

int main() {
    std::string error;
    auto server = vz::test::HeadlessSoundServer::start(error);
    if (!server) {
        std::fprintf(stderr, "bench_sound_server_return: %s\n", error.c_str());
        return 1;
    }
    // The program's own limits and pauses.
    const vz::SoundServerMonitor::Options options;
    vz::SoundServerMonitor monitor(options);
    if (!waitFor([&] { return seen(monitor); }, 30s)) {
        std::fprintf(stderr, "bench_sound_server_return: the monitor never saw the server\n");
        return 1;
    }

    // Every pause from the first doubling up to the longest, and a little more.
    std::chrono::milliseconds away{1000};
    for (auto pause = options.firstRetryDelay; pause < options.longestRetryDelay; pause *= 2) {
        away += pause;
    }

    constexpr int kRounds = 3;
    std::vector<double> refreshedMs;
    std::vector<double> waitedMs;
    for (int round = 0; round < 2 * kRounds; ++round) {
        const bool refresh = round % 2 == 0;
        server->kill();
        if (!waitFor([&] { return gone(monitor); }, 30s)) {
            std::fprintf(stderr, "bench_sound_server_return: the monitor never saw the server go\n");
            return 1;
        }
        // Each pair of rounds brings the server back at another point of the longest pause.
        std::this_thread::sleep_for(away + (round / 2) * options.longestRetryDelay / kRounds);
        if (!server->restart(error)) {
            std::fprintf(stderr, "bench_sound_server_return: %s\n", error.c_str());
            return 1;
        }
        const auto back = std::chrono::steady_clock::now();
        if (refresh) {
            monitor.lookNow();
        }
        if (!waitFor([&] { return seen(monitor); }, 30s)) {
            std::fprintf(stderr, "bench_sound_server_return: the monitor never saw the server come back\n");
            return 1;
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - back).count();
        (refresh ? refreshedMs : waitedMs).push_back(ms);
        std::printf("round %d, %s: seen %.0f ms after the server answered\n", round + 1,
                    refresh ? "refreshed" : "waited", ms);
    }

    const double ours = median(refreshedMs);
    const double ref = median(waitedMs);
    const double ratio = ours / ref;
    std::printf("BENCH sound_server_return_ms ours=%.0f ref=%.0f ratio=%.3f target=<=1 met=%s\n", ours, ref,
                ratio, ratio <= 1 ? "yes" : "no");
    return 0;
}
