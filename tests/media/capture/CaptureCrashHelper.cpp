// The recording the capture crash check kills: records both sources of the sound server in the
// environment into the library at <root> until it is killed, printing after every buffer how
// many seconds of each source have reached the writers ("reached <system> <microphone>").
//   vz_capture_crash_helper <root>
#include "core/process/SystemProcessRunner.h"
#include "media/capture/LinuxAudioCaptureService.h"
#include "platform/pulse/PulseCaptureBackend.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace vz {
namespace {

class CountingBackend : public AudioCaptureBackend {
public:
    std::expected<std::optional<std::string>, SoundServerError> systemAudioSourceName() override {
        return m_inner.systemAudioSourceName();
    }
    std::expected<std::unique_ptr<ActiveCaptureStreams>, SoundServerError>
    start(const std::vector<CaptureStreamRequest>& requests, CaptureStreamCallbacks callbacks) override {
        auto onBuffer = std::move(callbacks.onBuffer);
        callbacks.onBuffer = [this, onBuffer](CaptureStreamKind kind, const AudioSampleBuffer& buffer) {
            onBuffer(kind, buffer);
            auto& seconds = kind == CaptureStreamKind::systemAudio ? m_systemSeconds : m_microphoneSeconds;
            seconds += buffer.durationSeconds();
            std::printf("reached %.3f %.3f\n", m_systemSeconds, m_microphoneSeconds);
            std::fflush(stdout);
        };
        return m_inner.start(requests, std::move(callbacks));
    }

private:
    PulseCaptureBackend m_inner;
    double m_systemSeconds = 0;
    double m_microphoneSeconds = 0;
};

} // namespace
} // namespace vz

int main(int argc, char** argv) {
    using namespace vz;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <library root>\n", argv[0]);
        return 2;
    }
    auto store = FileStore::open(argv[1]);
    if (!store) {
        std::fprintf(stderr, "the library at %s does not open\n", argv[1]);
        return 1;
    }
    LinuxAudioCaptureService service(*store, FFmpegAudioTool(std::make_shared<SystemProcessRunner>()),
                                     std::make_shared<CountingBackend>());
    const auto started = service.start(Uuid::generate(), SourceMode::microphoneAndSystem, std::nullopt,
                                       nullptr, nullptr, nullptr);
    if (!started) {
        std::fprintf(stderr, "the capture did not start\n");
        return 1;
    }
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}
