// Reading the monitor's snapshot must cost next to nothing beside asking the server: the main
// thread reads it on every refresh. Reference: one probe (connect, defaults, sink monitor).

#include "platform/pulse/SoundServerMonitor.h"
#include "platform/pulse/SoundServerPermissionProbe.h"
#include "support/HeadlessSoundServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;

namespace {

double microsecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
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
        std::fprintf(stderr, "bench_sound_monitor: %s\n", error.c_str());
        return 1;
    }
    vz::SoundServerMonitor monitor({});
    if (!monitor.waitForFirstLook(30s)) {
        std::fprintf(stderr, "bench_sound_monitor: the monitor never looked at the server\n");
        return 1;
    }

    constexpr int kReads = 10000;
    std::size_t seen = 0;
    const auto readsStarted = std::chrono::steady_clock::now();
    for (int i = 0; i < kReads; ++i) {
        seen += monitor.snapshot().microphones.size();
    }
    const double readUs = microsecondsSince(readsStarted) / kReads;

    constexpr int kProbes = 9;
    std::vector<double> probeUs;
    int authorized = 0;
    for (int i = 0; i < kProbes; ++i) {
        const auto started = std::chrono::steady_clock::now();
        authorized +=
            vz::SoundServerPermissionProbe().systemAudioAccess() == vz::SoundServerAccess::authorized;
        probeUs.push_back(microsecondsSince(started));
    }
    const double refUs = median(probeUs);

    std::printf("%d snapshot reads (%zu microphones seen), %d probes (%d authorized)\n", kReads, seen,
                kProbes, authorized);
    const double ratio = readUs / refUs;
    std::printf("BENCH monitor_snapshot_read_us ours=%.3f ref=%.1f ratio=%.6f target=<=0.01 met=%s\n", readUs,
                refUs, ratio, ratio <= 0.01 ? "yes" : "no");
    return 0;
}
