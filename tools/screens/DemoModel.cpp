/*
 * Builds a demo AppModel for screen tools: a temporary folder holds a file library filled with
 * four sessions in different states, and fixed dependencies make every readiness check report that
 * it is ready. The clock is pinned to kDemoNowUnixSeconds, so relative dates such as the session
 * times come out the same on every run. makeDemoModel has to come first, because the other
 * functions act on the model it returns. They put it into a live recording, start playback of the
 * selected session, or report the memo tools as missing. Any failure while building it prints a
 * message and exits the process.
 */
#include "DemoModel.h"

#include "app/model/AppModel.h"
#include "core/library/FileStore.h"
#include "core/records/MemoArtifact.h"
#include "core/records/RecordingSession.h"
#include "core/records/TranscriptDocument.h"

#include <QObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <numbers>

namespace vz::screens {

namespace {

using namespace std::chrono_literals;

DateTime demoNow() {
    // Each demo time is measured back from this fixed instant, never from the real clock.
    return DateTime{std::chrono::seconds(kDemoNowUnixSeconds)};
}

// Everything stays as given: both accesses granted, two microphones, no changes.
class StillSoundServer final : public SoundServerMonitoring {
public:
    Snapshot snapshot() const override {
        return {
            .permissions = {CapturePermissionValue::authorized, CapturePermissionValue::authorized},
            .microphones = {{.id = "alsa_input.pci-0000_00_1f.3.analog-stereo",
                             .name = "Built-in Audio Analog Stereo"},
                            {.id = "alsa_input.usb-headset.mono-fallback", .name = "USB Headset Microphone"}},
            .hasFirstLook = true};
    }
    bool defaultOutputCapturable(std::chrono::milliseconds) const override { return true; }
    void lookNow() override {}
    QMetaObject::Connection connectChanged(QObject*, std::function<void()>) override { return {}; }
};

class SilentAssistant final : public PermissionAssisting {
public:
    void present(Panel, std::optional<QRect>) override {}
    void dismiss() override {}
};

// A mono 16 kHz WAV whose loudness rises and falls like speech, so the waveform has a shape.
void writeSpeechLikeWav(const std::filesystem::path& path, double seconds) {
    // The file has one channel of 16-bit PCM, 2 bytes per frame. For example, 45 s gives 720000
    // frames, 1440000 data bytes and a RIFF size of 1440036.
    constexpr int kRate = 16000;
    const auto frames = static_cast<std::uint32_t>(seconds * kRate);
    std::ofstream out(path, std::ios::binary);
    const auto put32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size field counts everything after itself: the 36 bytes of header that follow plus
    // the sample data.
    put32(36 + frames * 2);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(1);
    put32(kRate);
    put32(kRate * 2);
    put16(2);
    put16(16);
    out.write("data", 4);
    put32(frames * 2);
    // A fixed seed and a linear congruential step make the noise identical on every run.
    std::uint32_t noise = 12345;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // A 2.7 Hz sine clipped at zero gives bursts like syllables with silence between them. The
        // slower 0.11 Hz term keeps the overall level between 0.35 and 1.
        const double syllables = std::max(0.0, std::sin(2 * std::numbers::pi * 2.7 * t));
        const double phrases = 0.35 + 0.65 * std::abs(std::sin(2 * std::numbers::pi * 0.11 * t));
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits of the state, divided by 2^24, fall in [0, 1). Shifted and scaled, they
        // give hiss in [-0.15, 0.15).
        const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.3;
        const double voice = std::sin(2 * std::numbers::pi * 180 * t) + hiss;
        // The peak is about 1.15 × 1 × 1 × 12000, near 13800, which fits in int16. The signed
        // value goes through uint16 so that its two's-complement bits are written unchanged.
        put16(static_cast<std::uint16_t>(static_cast<std::int16_t>(voice * syllables * phrases * 12000)));
    }
}

// Each line adds both a transcript segment and a matching diarization entry with the same times.
// Every segment gets confidence 0.92, and the whole document is marked as English.
TranscriptDocument
demoTranscript(const Uuid& sessionID,
               const std::vector<std::tuple<double, double, const char*, const char*>>& lines) {
    TranscriptDocument document;
    document.sessionID = sessionID;
    document.languageHint = "en";
    std::vector<std::string> speakers;
    for (const auto& [start, end, speaker, text] : lines) {
        document.segments.push_back({.id = Uuid::generate(),
                                     .start = start,
                                     .end = end,
                                     .speakerLabel = speaker,
                                     .text = text,
                                     .confidence = 0.92});
        document.diarization.speakerTimeline.push_back(
            {.id = Uuid::generate(), .start = start, .end = end, .speakerLabel = speaker});
        // Counts distinct labels. The planning lines use A, B and C, so speakerCount is 3.
        if (std::find(speakers.begin(), speakers.end(), speaker) == speakers.end()) {
            speakers.emplace_back(speaker);
        }
    }
    document.diarization.speakerCount = static_cast<std::int64_t>(speakers.size());
    return document;
}

void fail(const char* what, const std::string& why) {
    std::fprintf(stderr, "demo library: %s: %s\n", what, why.c_str());
    // Exits with status 1, so must() returns only when the store call succeeded.
    std::exit(1);
}

template <typename T> T must(FileStore::Result<T> result, const char* what) {
    if (!result) {
        fail(what, result.error().description());
    }
    // Reached only on success, because fail never returns.
    return std::move(*result);
}

void fillLibrary(FileStore& store) {
    // The four sessions cover the states a list can show: complete with audio, transcript and
    // memo; memo failed with a transcript only; recording failed with no end or duration; and
    // recorded with no folder or files.
    std::vector<RecordingSession> sessions;

    RecordingSession planning;
    planning.id = Uuid::generate();
    planning.title = "Quarterly planning review";
    planning.sourceMode = SourceMode::microphoneAndSystem;
    planning.startedAt = demoNow() - 20h;
    planning.endedAt = planning.startedAt + 2745s;
    planning.duration = 2745;
    planning.state = ProcessingState::complete;
    must(store.createSessionDirectory(planning.id), "session folder");
    // The audio path comes from the store, so the WAV lands where the model looks for the
    // session's audio.
    const auto audio = must(store.normalizedAudioURL(planning.id), "audio path");
    // Only 45 seconds of audio are written, while the session's duration is given as 2745.
    writeSpeechLikeWav(audio, 45);
    planning.normalizedAudioPath = audio.string();
    const auto planningTranscript = demoTranscript(
        planning.id,
        {{0, 9.5, "Speaker A",
          "Thanks for joining. Let's start with where the quarter landed and what we carry into Q2."},
         {10.2, 18.0, "Speaker A",
          "Revenue is up eleven percent, but support costs grew faster than we planned."},
         {18.8, 31.4, "Speaker B",
          "Most of the support growth is onboarding. If the setup guide ships in April, tickets should "
          "drop."},
         {32.0, 44.6, "Speaker C",
          "Hiring is the other question: two engineers & one designer, or three engineers?"},
         {45.1, 58.0, "Speaker A", "Let's keep the designer. Maria, can you draft the budget by Friday?"},
         {58.7, 64.2, "Speaker B", "Yes, I'll share it on Thursday so there's time to review."}});
    planning.transcriptPath =
        must(store.saveTranscript(planningTranscript, planning.id), "transcript").string();
    MemoArtifact memo;
    memo.suggestedTitle = "Quarterly planning review";
    memo.summary =
        "The team reviewed the quarter: revenue grew 11% while support costs grew faster, mostly from "
        "onboarding. The April setup guide should reduce tickets. Hiring stays at two engineers and one "
        "designer.";
    memo.bulletPoints = {"Revenue up 11% over the quarter", "Support costs driven by onboarding tickets",
                         "Setup guide planned for April"};
    memo.topics = {"Revenue", "Support", "Hiring"};
    memo.actionItems = {"Maria drafts the Q2 budget by Friday", "Share the budget draft on Thursday"};
    memo.decisions = {"Keep the designer position in the hiring plan"};
    memo.questions = {"Will the setup guide ship on time for April?"};
    memo.tags = {"Planning", "Budget & hiring", "Q2"};
    // The hash is taken from the plain text of the same document that was saved above, so the memo
    // and the transcript correspond.
    memo.sourceTranscriptHash = MemoArtifact::sourceTranscriptHashOf(planningTranscript.plainText());
    // endedAt is optional; it was set a few lines above, so value() does not throw here.
    memo.generatedAt = planning.endedAt.value() + 95s;
    memo.memoHarness = MemoHarness::codex;
    planning.memoPath = must(store.saveMemo(memo, planning.id), "memo").string();
    sessions.push_back(planning);

    RecordingSession design;
    design.id = Uuid::generate();
    design.title = "Design sync with the mobile team";
    design.sourceMode = SourceMode::systemAudio;
    design.startedAt = demoNow() - 2 * 24h - 3h;
    design.endedAt = design.startedAt + 1380s;
    design.duration = 1380;
    design.state = ProcessingState::memoFailed;
    design.errorMessage = "Codex is not logged in. Run codex login in a terminal, then retry.";
    must(store.createSessionDirectory(design.id), "session folder");
    design.transcriptPath =
        must(
            store.saveTranscript(
                demoTranscript(design.id, {{0, 7.5, "Speaker A", "The new navigation tested well on phones."},
                                           {8.0, 15.0, "Speaker B", "Tablets still show the old tab bar."}}),
                design.id),
            "transcript")
            .string();
    sessions.push_back(design);

    RecordingSession interview;
    interview.id = Uuid::generate();
    interview.title = "Customer interview";
    interview.sourceMode = SourceMode::microphone;
    interview.startedAt = demoNow() - 5 * 24h;
    interview.state = ProcessingState::recordingFailed;
    interview.errorMessage = "The microphone stopped delivering audio.";
    sessions.push_back(interview);

    RecordingSession note;
    note.id = Uuid::generate();
    note.title = "Quick voice note";
    note.sourceMode = SourceMode::microphone;
    note.startedAt = demoNow() - 9 * 24h;
    note.endedAt = note.startedAt + 42s;
    note.duration = 42;
    note.state = ProcessingState::recorded;
    sessions.push_back(note);

    // All sessions are written to the index in one call, in the order they were built.
    if (auto saved = store.saveSessions(sessions); !saved) {
        fail("library index", saved.error().description());
    }
}

} // namespace

AppModel& makeDemoModel(AppLanguage language, QObject* owner) {
    // The folder is allocated on the heap so it outlives this call. It is removed only when the
    // lambda below deletes it.
    auto* folder = new QTemporaryDir();
    if (!folder->isValid()) {
        fail("temporary folder", folder->errorString().toStdString());
    }
    const std::filesystem::path root = folder->path().toStdString();
    // The library, the settings file and the cache all live under the one temporary root.
    auto store = must(FileStore::open(root / "library"), "library");
    fillLibrary(*store);

    AppModelDependencies deps;
    deps.fileStore = store;
    deps.userDefaults = std::make_shared<QSettings>(QString::fromStdString((root / "settings.ini").string()),
                                                    QSettings::IniFormat);
    // The single preferred language decides which language the model uses.
    deps.preferredLanguages = std::vector<std::string>{std::string(rawValue(language))};
    deps.fallbackParentDirectory = root / "cache";
    // Returning the pinned time keeps labels such as "20 hours ago" the same on every run.
    deps.clock = [] { return demoNow(); };
    deps.readiness.soundServerMonitor = std::make_shared<StillSoundServer>();
    deps.readiness.permissionAssistant = std::make_shared<SilentAssistant>();
    // Every readiness provider from here on returns a fixed "ready" answer without probing the
    // system, so the screens draw their normal state.
    deps.readiness.capturePermissionProvider = [] {
        return CapturePermissionState{CapturePermissionValue::authorized, CapturePermissionValue::authorized};
    };
    deps.readiness.codexReadinessProvider = [](CodexMemoService&, AppLanguage, std::stop_token) {
        return CodexReadiness{.status = CodexReadiness::Status::ready,
                              .executableURL = "/usr/local/bin/codex",
                              .loginStatus = "Logged in using ChatGPT"};
    };
    deps.readiness.openCodeReadinessProvider = [](OpenCodeMemoService&, AppLanguage, std::stop_token) {
        return OpenCodeReadiness{.status = OpenCodeReadiness::Status::ready,
                                 .executableURL = "/usr/local/bin/opencode",
                                 .credentialProviders = {"OpenAI"}};
    };
    // The Codex and OpenCode catalog providers below both return this same list of two models.
    const auto catalog = [] {
        return std::vector<CodexModelOption>{{.slug = "gpt-5.1-codex",
                                              .displayName = "gpt-5.1-codex",
                                              .description = "Balanced for coding work"},
                                             {.slug = "gpt-5.1-codex-mini",
                                              .displayName = "gpt-5.1-codex-mini",
                                              .description = "Faster and cheaper"}};
    };
    deps.harnesses.codexModelCatalogProvider = [catalog](CodexMemoService&, std::stop_token)
        -> std::expected<std::vector<CodexModelOption>, MemoGenerationError> { return catalog(); };
    deps.harnesses.openCodeModelCatalogProvider = [catalog](OpenCodeMemoService&, std::stop_token)
        -> std::expected<std::vector<CodexModelOption>, MemoGenerationError> { return catalog(); };
    deps.harnesses.npmInstallPlanProvider = [](MemoHarness, std::stop_token) { return NpmInstallPlan{}; };
    deps.readiness.speechModelReadinessProvider = [] {
        return SpeechModelReadiness{
            .whisperModelName = "ggml-base", .isWhisperModelCached = true, .isSpeakerModelCached = true};
    };
    deps.readiness.screenCaptureDisplayAvailability = [](const CapturePermissionState&) {
        return std::optional<bool>(true);
    };
    deps.readiness.ffmpegExecutableProvider = [] {
        return std::optional<std::filesystem::path>("/usr/bin/ffmpeg");
    };
    // Opening the library folder does nothing in the demo.
    deps.library.folderOpener = [](const QUrl&) {};

    auto created = AppModel::create(std::move(deps));
    if (!created) {
        fail("model", created.error().toStdString());
    }
    // The model is taken out of its unique_ptr. From here on only the destroyed handler below
    // frees it.
    AppModel* model = created->release();
    // The model goes first, then its folder.
    QObject::connect(owner, &QObject::destroyed, [model, folder] {
        delete model;
        delete folder;
    });
    return *model;
}

std::vector<double> demoSpeechLevels() {
    std::vector<double> levels;
    // Each level is 0.08 + 0.7 × a factor in [0, 1], so every level lies in [0.08, 0.78]. For
    // example, i = 0 gives 0.08.
    for (int i = 0; i < static_cast<int>(AppRecording::kRecordingLevelCount); ++i) {
        const double syllable = std::abs(std::sin(i * 0.9)) * (0.5 + 0.5 * std::sin(i * 0.23));
        levels.push_back(0.08 + 0.7 * syllable);
    }
    return levels;
}

void startDemoRecording(AppModel& model) {
    RecordingSession session;
    session.id = Uuid::generate();
    session.title = "Weekly sync";
    // The start is 754 s before the demo's now, which matches the elapsed time of 754.6 s set
    // below.
    session.startedAt = std::chrono::sys_seconds(std::chrono::seconds(kDemoNowUnixSeconds - 754));
    session.sourceMode = model.readiness().selectedSourceMode();
    session.state = ProcessingState::recording;
    std::vector<RecordingSession> sessions = model.library().sessions();
    // The new session is inserted at the front of the list, and the list is stored before select
    // is called, so the session exists when it is selected.
    sessions.insert(sessions.begin(), session);
    model.library().setSessions(sessions);
    // Selected as a click selects it: the previous recording's transcript and memo go.
    model.library().select(session.id);
    model.recording().setRecordingSessionID(session.id);
    model.recording().setRecordingElapsed(754.6);
}

void startDemoPlayback(AppModel& model) {
    const auto session = model.library().selectedSession();
    if (!session) {
        // Without a selected session there is nothing to play.
        return;
    }
    model.playback().setPlaybackSessionID(session->id);
    model.playback().setPlaybackDuration(session->duration);
    // The playback position is set halfway through the session.
    model.playback().setPlaybackCurrentTime(session->duration / 2);
    model.playback().setIsPlaybackActive(true);
    std::vector<double> waveform;
    for (int i = 0; i < AppPlayback::kWaveformLevelCount; ++i) {
        // The cosine factor stays in [0.2, 1], so each bar lies between 0.12 and 0.72.
        waveform.push_back(0.12 + 0.6 * std::abs(std::sin(i * 0.37)) * (0.6 + 0.4 * std::cos(i * 0.11)));
    }
    model.playback().setSelectedAudioWaveform(waveform);
}

void reportMissingMemoTools(AppModel& model) {
    const auto apply = [&model] {
        // Only the memo tools are reported missing. Source mode, permissions, audio inputs and
        // language are copied from the model's current state.
        model.readiness().setRuntimeReadiness(RuntimeReadinessSnapshot::make({
            .codex = CodexReadiness{.status = CodexReadiness::Status::cliMissing},
            .openCode = OpenCodeReadiness{.status = OpenCodeReadiness::Status::cliMissing},
            .sourceMode = model.readiness().selectedSourceMode(),
            .permissions = model.readiness().capturePermissions(),
            .audioInputs = model.readiness().audioInputs(),
            .screenCaptureDisplayAvailable = true,
            .language = model.appLanguage(),
        }));
    };
    apply();
    // The same snapshot is applied again 150 ms later on the model's event loop. This replaces any
    // snapshot that was set in between. The timer is tied to the model, so it is dropped if the
    // model is destroyed first.
    QTimer::singleShot(150, &model, apply);
}

} // namespace vz::screens
