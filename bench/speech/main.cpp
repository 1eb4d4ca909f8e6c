// Speech benchmarks. Prints one BENCH line per figure:
//  1. diarization real-time factor on a 10-minute synthetic three-voice meeting;
//  2. LocalSpeechProcessor against a bare whisper_full call on the same audio and model, both
//     measured here, as the processor's overhead. The model is generated here with random weights
//     in the shape of the smallest published one (4 + 4 layers, state 384), so the recogniser
//     costs what a real small model costs; it is deleted afterwards.
#include "media/speech/LocalSpeechProcessor.h"
#include "media/speech/ReusingSpeechEngineProvider.h"
#include "media/speech/SpeakerDiarizer.h"
#include "media/speech/WhisperTranscriber.h"
#include "platform/speech/SpeakerDiarizationEngine.h"
#include "platform/speech/SpeechAudioLoader.h"
#include "platform/speech/WhisperEngine.h"

#include "support/SyntheticMeeting.h"
#include "support/TinyWhisperModel.h"

#include <whisper.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void benchLine(const char* name, double ours, double ref, double ratio, const char* target, bool met) {
    std::printf("BENCH %s ours=%.4f ref=%.4f ratio=%.4f target=%s met=%s\n", name, ours, ref, ratio, target,
                met ? "yes" : "no");
}

struct Figure {
    std::string name;
    double ours, ref, ratio;
    std::string target;
    bool met;
};

Figure diarizationFigure() {
    std::printf("Making a 10-minute synthetic meeting with three espeak-ng voices...\n");
    const auto meeting = vz::test::makeSyntheticMeeting({"en-us", "en+f3", "en-gb-x-rp+m7"}, 600, 42);
    if (meeting.samples.empty()) {
        std::fprintf(stderr, "espeak-ng produced no audio\n");
        std::exit(1);
    }
    vz::SpeakerDiarizationEngine::Settings settings;
    settings.fullRedundancy = true;
    settings.segmenterWorkers = 4;
    const vz::SpeakerDiarizer diarizer(vz::SpeakerDiarizationEngine::make({}, settings));
    (void)diarizer.diarizeAudio(meeting.samples, {}, "warm-up");
    std::vector<double> runs;
    vz::SpeakerDiarizationPayload payload;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(secondsOf([&] { payload = *diarizer.diarizeAudio(meeting.samples, {}, "bench"); }));
    }
    std::vector<vz::test::ReferenceTurn> hypothesis;
    for (const auto& turn : payload.timeline) {
        hypothesis.push_back({turn.start, turn.end, turn.speakerLabel.back() - 'A'});
    }
    const double der = vz::test::diarizationErrorRate(meeting.turns, hypothesis, 0.25);
    const double seconds = median(runs);
    const double audio = meeting.durationSeconds();
    std::printf("diarization: %.1f s of audio, %zu turns, %d speakers found, DER %.4f (0.25 s collar), %.3f "
                "s per run\n",
                audio, meeting.turns.size(), payload.speakerCount, der, seconds);
    return {"speech_diarization_realtime_factor",
            seconds,
            audio,
            seconds / audio,
            "ratio<=0.01",
            seconds / audio <= 0.01};
}

// The decoding settings the recogniser maps the processor's options to, built here by hand.
whisper_full_params bareParams(const char* language) {
    auto params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.language = language;
    params.temperature = 0.0f;
    params.temperature_inc = 0.2f;
    params.greedy.best_of = 5;
    params.token_timestamps = true;
    params.suppress_blank = false;
    params.suppress_nst = false;
    params.entropy_thold = 2.4f;
    params.logprob_thold = -1.0f;
    params.no_speech_thold = 0.6f;
    return params;
}

Figure processorFigure(const std::filesystem::path& folder) {
    const auto modelPath = folder / "tiny.bin";
    if (!vz::test::writeTinyWhisperModel(modelPath, 7, vz::test::kTinyPublishedShape)) {
        std::exit(1);
    }
    // About 25 s of two voices, trimmed to where the signal first and last rises above -40 dBFS:
    // the recogniser's voice-activity chunk is then the whole file (its 0.2 s padding covers the
    // edges), so both sides decode the same audio. Checked below on the decoded text.
    auto meeting = vz::test::makeSyntheticMeeting({"en-us", "en+f3"}, 24, 7);
    auto loud = [](float sample) { return std::abs(sample) > 0.01f; };
    const auto first = std::find_if(meeting.samples.begin(), meeting.samples.end(), loud);
    const auto last = std::find_if(meeting.samples.rbegin(), meeting.samples.rend(), loud).base();
    const std::vector<float> trimmed(first, last);
    const auto audioFile = folder / "meeting.wav";
    vz::test::writeWav(audioFile.string(), trimmed);
    const auto samples = *vz::SpeechAudioLoader::loadMonoSamples(audioFile);

    auto engine = vz::WhisperEngine::load(modelPath);
    if (!engine) {
        std::fprintf(stderr, "%s\n", engine.error().description().c_str());
        std::exit(1);
    }
    auto transcriber = std::make_shared<const vz::WhisperTranscriber>(*engine);
    auto diarizer = std::make_shared<const vz::SpeakerDiarizer>(vz::SpeakerDiarizationEngine::make({}, {}));
    auto provider = std::make_shared<vz::ReusingSpeechEngineProvider>(
        [&](const std::string&, std::stop_token) -> vz::ReusingSpeechEngineProvider::WhisperResult {
            return transcriber;
        },
        [&](std::stop_token) -> vz::ReusingSpeechEngineProvider::SpeakerResult { return diarizer; });
    vz::LocalSpeechProcessor processor("bench", provider);

    auto cparams = whisper_context_default_params();
    cparams.use_gpu = false;
    whisper_context* context = whisper_init_from_file_with_params_no_state(modelPath.c_str(), cparams);
    const auto session = vz::Uuid::generate();

    auto runProcessor = [&] {
        auto document = processor.transcribeAndDiarize(audioFile, session, std::string("en"), 0);
        if (!document && !document.error().isEmptyTranscript()) {
            std::fprintf(stderr, "%s\n", document.error().description().c_str());
            std::exit(1);
        }
    };
    auto runBare = [&] {
        whisper_state* state = whisper_init_state(context);
        whisper_full_with_state(context, state, bareParams("en"), samples.data(),
                                static_cast<int>(samples.size()));
        whisper_free_state(state);
    };
    // The figure means something only when both sides decode the same audio into the same text.
    std::string bareText;
    {
        whisper_state* state = whisper_init_state(context);
        whisper_full_with_state(context, state, bareParams("en"), samples.data(),
                                static_cast<int>(samples.size()));
        for (int i = 0; i < whisper_full_n_segments_from_state(state); ++i) {
            bareText += whisper_full_get_segment_text_from_state(state, i);
        }
        whisper_free_state(state);
    }
    std::string oursText;
    if (auto results =
            transcriber->transcribeSamples(samples, vz::LocalSpeechProcessor::decodingOptions("en"))) {
        for (const auto& result : *results) {
            for (const auto& segment : result.segments) {
                oursText += segment.text;
            }
        }
    }
    if (oursText != bareText) {
        std::printf("warning: the recogniser decoded other text than the bare call (%zu against %zu bytes)\n",
                    oursText.size(), bareText.size());
    }
    runProcessor();
    // Each side takes about a second; medians over many alternations keep two runs on a quiet
    // machine within a hundredth or two of each other.
    constexpr int kAlternations = 15;
    std::vector<double> ours, ref, diarizing;
    for (int i = 0; i < kAlternations; ++i) {
        ours.push_back(secondsOf(runProcessor));
        ref.push_back(secondsOf(runBare));
        diarizing.push_back(secondsOf([&] { (void)diarizer->diarizeSamples(samples); }));
    }
    whisper_free(context);
    const double o = median(ours);
    const double r = median(ref);
    // The diarizer runs beside the recogniser inside the processor; alone it shows how much of the
    // difference it could account for at most.
    std::printf("processor: %.1f s of audio, %.3f s through LocalSpeechProcessor, %.3f s bare whisper_full, "
                "%.4f s diarizing alone (medians of %d, runs alternating)\n",
                double(samples.size()) / 16000.0, o, r, median(diarizing), kAlternations);
    return {"speech_processor_vs_bare_whisper", o, r, o / r, "ratio<=1.05", o / r <= 1.05};
}

} // namespace

int main() {
    const auto folder =
        std::filesystem::temp_directory_path() / ("vz-bench-speech-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto diarization = diarizationFigure();
    const auto processor = processorFigure(folder);
    std::filesystem::remove_all(folder);
    for (const auto& f : {diarization, processor}) {
        benchLine(f.name.c_str(), f.ours, f.ref, f.ratio, f.target.c_str(), f.met);
    }
    return 0;
}
