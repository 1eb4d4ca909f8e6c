/*
 * Checks how readiness rows are built from recorded state. snapshotFor builds a snapshot in which
 * all is well apart from the chosen source mode, permissions, display availability, inputs and
 * language. The row list and the order of rows depend only on the source mode. The remaining tests
 * call the RuntimeReadinessRows builders one at a time and check each level, detail text, action
 * and button title, including translated texts and the way an extra detail is appended.
 */
#include "app/readiness/RuntimeReadinessSnapshot.h"

#include "app/readiness/RuntimeReadinessRows.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using Identifier = RuntimeReadinessItem::Identifier;
using Level = RuntimeReadinessLevel;
using Action = RuntimeReadinessAction;
using V = CapturePermissionValue;

// The system-default entry is flagged true and a real device false; a list holding only the
// default counts as no microphone.
const std::vector<AudioInputDevice> kWithMicrophone{{"system-default", "System Default", true},
                                                    {"alsa_input.usb", "USB Headset", false}};
const std::vector<AudioInputDevice> kDefaultOnly{{"system-default", "System Default", true}};

RuntimeReadinessSnapshot snapshotFor(SourceMode mode,
                                     CapturePermissionState permissions = {V::authorized, V::authorized},
                                     std::optional<bool> display = true,
                                     const std::vector<AudioInputDevice>& inputs = kWithMicrophone,
                                     AppLanguage language = AppLanguage::english) {
    // No harness readiness is passed in, so those rows stay in their checking state; the source
    // mode test relies on this.
    return RuntimeReadinessSnapshot::make({.sourceMode = mode,
                                           .permissions = permissions,
                                           .audioInputs = inputs,
                                           .selectedMicrophoneName = "USB Headset",
                                           .screenCaptureDisplayAvailable = display,
                                           .ffmpegURL = std::filesystem::path("/usr/bin/ffmpeg"),
                                           .speechModels = SpeechModelReadiness{"large-v3", true, true},
                                           .language = language});
}

std::vector<Identifier> rowIds(const RuntimeReadinessSnapshot& snapshot) {
    std::vector<Identifier> ids;
    for (const auto& row : snapshot.recording) {
        ids.push_back(row.id);
    }
    return ids;
}

// On a missing id the test is failed, yet a reference to a static empty item is still returned, so
// the caller goes on without reading freed memory.
const RuntimeReadinessItem& row(const RuntimeReadinessSnapshot& snapshot, Identifier id) {
    for (const auto& item : snapshot.recording) {
        if (item.id == id) {
            return item;
        }
    }
    static const RuntimeReadinessItem missing{};
    ADD_FAILURE() << "no row " << RuntimeReadinessItem::rawValue(id);
    return missing;
}

TEST(RuntimeReadinessRowsTest, TheSourceModeChoosesTheRecordingRows) {
    struct Case {
        SourceMode mode;
        std::vector<Identifier> rows;
    };
    // Rows come in a fixed order. Permission rows come first, then inputs and the display, the
    // encoder row only when system audio is captured, and speech models always last.
    const Case cases[] = {
        {SourceMode::microphone,
         {Identifier::microphonePermission, Identifier::microphoneInput, Identifier::speechModels}},
        {SourceMode::systemAudio,
         {Identifier::screenRecordingPermission, Identifier::screenCaptureDisplay, Identifier::ffmpeg,
          Identifier::speechModels}},
        {SourceMode::microphoneAndSystem,
         {Identifier::microphonePermission, Identifier::screenRecordingPermission,
          Identifier::microphoneInput, Identifier::screenCaptureDisplay, Identifier::ffmpeg,
          Identifier::speechModels}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.mode)));
        const auto snapshot = snapshotFor(c.mode);
        EXPECT_EQ(rowIds(snapshot), c.rows);
        EXPECT_EQ(snapshot.codex.level, Level::checking);
        EXPECT_EQ(snapshot.openCode.action, Action::refresh);
    }
}

TEST(RuntimeReadinessRowsTest, PermissionRows) {
    // Without a sound server there is nothing to grant: the row offers a new check instead.
    enum class Button { none, open, checkAgain };
    struct Case {
        V value;
        Level level;
        const char* detail;
        Button button;
    };
    // Restricted stands for no sound server running. There is nothing to grant then, so the action
    // is a refresh titled "Check again" rather than "Open".
    const Case cases[] = {
        {V::authorized, Level::ready, "Allowed", Button::none},
        {V::denied, Level::blocked, "Needs access", Button::open},
        {V::notDetermined, Level::warning, "Not requested", Button::open},
        {V::restricted, Level::blocked, "No sound server running", Button::checkAgain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.value)));
        // Both permissions get the same value; both rows must agree on level and kind of action.
        const auto snapshot = snapshotFor(SourceMode::microphoneAndSystem, {c.value, c.value});
        const auto& microphone = row(snapshot, Identifier::microphonePermission);
        const auto& system = row(snapshot, Identifier::screenRecordingPermission);
        EXPECT_EQ(microphone.level, c.level);
        EXPECT_EQ(microphone.detail, c.detail);
        EXPECT_EQ(system.level, c.level);
        // The title is checked on the microphone row only, as a sample of both rows.
        switch (c.button) {
        case Button::none:
            EXPECT_EQ(microphone.action, std::nullopt);
            EXPECT_EQ(system.action, std::nullopt);
            EXPECT_EQ(microphone.actionTitle, std::nullopt);
            break;
        case Button::open:
            EXPECT_EQ(microphone.action, Action::grantMicrophone);
            EXPECT_EQ(system.action, Action::grantScreenRecording);
            EXPECT_EQ(microphone.actionTitle, std::optional<std::string>("Open"));
            break;
        case Button::checkAgain:
            EXPECT_EQ(microphone.action, Action::refresh);
            EXPECT_EQ(system.action, Action::refresh);
            EXPECT_EQ(microphone.actionTitle, std::optional<std::string>("Check again"));
            break;
        }
    }
}

TEST(RuntimeReadinessRowsTest, SystemAudioSourceRows) {
    struct Case {
        const char* name;
        V permission;
        std::optional<bool> available;
        Level level;
        const char* detail;
        std::optional<Action> action;
    };
    // The permission is looked at before the output. Without access the row waits, no server
    // blocks it, and an unknown output shows as checking. Only the no-output case offers a
    // refresh.
    const Case cases[] = {
        {"access missing, output seen", V::denied, true, Level::warning,
         "Waiting for system audio access before checking sound outputs.", std::nullopt},
        {"no server", V::restricted, std::nullopt, Level::blocked, "No sound server running", std::nullopt},
        {"still checking", V::authorized, std::nullopt, Level::checking, "Checking actual runtime status...",
         std::nullopt},
        {"output available", V::authorized, true, Level::ready, "A sound output is available for capture.",
         std::nullopt},
        {"no output", V::authorized, false, Level::blocked,
         "No sound output was available for system audio capture.", Action::refresh},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto item =
            RuntimeReadinessRows::screenCaptureDisplayItem(c.permission, c.available, AppLanguage::english);
        EXPECT_EQ(item.level, c.level);
        EXPECT_EQ(item.detail, c.detail);
        EXPECT_EQ(item.action, c.action);
        // A button title exists exactly when there is an action.
        EXPECT_EQ(item.actionTitle.has_value(), c.action.has_value());
    }
    // The translated texts must come back in full, accents included.
    EXPECT_EQ(
        RuntimeReadinessRows::screenCaptureDisplayItem(V::denied, true, AppLanguage::portugueseBrazil).detail,
        "Aguardando acesso ao áudio do sistema antes de verificar as saídas de som.");
    EXPECT_EQ(
        RuntimeReadinessRows::screenCaptureDisplayItem(V::authorized, true, AppLanguage::spanish).detail,
        "Hay una salida de sonido disponible para captura.");
}

TEST(RuntimeReadinessRowsTest, HarnessRows) {
    const AppLanguage en = AppLanguage::english;
    CodexReadiness codex{.status = CodexReadiness::Status::ready, .executableURL = std::nullopt};
    auto item = RuntimeReadinessRows::codexItem(codex, en);
    EXPECT_EQ(item.level, Level::ready);
    // Without an executable path the detail falls back to the bare command name.
    EXPECT_EQ(item.detail, "Available and logged in at codex.");
    EXPECT_EQ(item.action, Action::refresh);

    codex = {.status = CodexReadiness::Status::cliMissing};
    item = RuntimeReadinessRows::codexItem(codex, AppLanguage::spanish);
    EXPECT_EQ(item.level, Level::blocked);
    EXPECT_EQ(item.detail, "No se encontró Codex CLI. Instálalo y comprueba de nuevo.");
    EXPECT_EQ(item.action, Action::installCodexCLI);
    EXPECT_EQ(item.actionTitle, "Instalar");

    codex = {.status = CodexReadiness::Status::notLoggedIn, .detail = ""};
    item = RuntimeReadinessRows::codexItem(codex, en);
    // An empty extra detail still leaves the space after the sentence; only the unavailable-detail
    // helpers drop it.
    EXPECT_EQ(item.detail, "Codex is installed but not logged in. ");
    EXPECT_EQ(item.action, Action::openCodexSetup);

    codex = {.status = CodexReadiness::Status::unavailable,
             .detail = "Codex status check timed out. Try checking again."};
    item = RuntimeReadinessRows::codexItem(codex, en);
    EXPECT_EQ(item.level, Level::warning);
    // For an unavailable status, the given detail is appended to the fixed sentence after one
    // space.
    EXPECT_EQ(item.detail,
              "Codex status could not be checked. Codex status check timed out. Try checking again.");

    OpenCodeReadiness openCode{.status = OpenCodeReadiness::Status::ready,
                               .executableURL = std::filesystem::path("/opt/bin/opencode"),
                               .credentialProviders = {},
                               .modelCount = 1};
    item = RuntimeReadinessRows::openCodeItem(openCode, en);
    // No providers: the detail names the harness itself as the source. The count has no singular
    // form, so 1 gives "1 models".
    EXPECT_EQ(item.detail, "Available at /opt/bin/opencode. 1 models from OpenCode.");
    openCode.credentialProviders = {"Anthropic", "OpenAI"};
    openCode.modelCount = 12;
    // Providers are joined with ", " and the count is put in as it is.
    EXPECT_EQ(RuntimeReadinessRows::openCodeItem(openCode, AppLanguage::portugueseBrazil).detail,
              "Disponível em /opt/bin/opencode. 12 modelos de Anthropic, OpenAI.");

    openCode = {.status = OpenCodeReadiness::Status::notAuthenticated, .detail = "Run opencode auth login."};
    item = RuntimeReadinessRows::openCodeItem(openCode, en);
    EXPECT_EQ(item.level, Level::blocked);
    EXPECT_EQ(item.action, Action::openOpenCodeSetup);
    // Missing credentials block the row and point to setup, with the given hint appended.
    EXPECT_EQ(item.detail,
              "OpenCode is installed, but no provider credentials were found. Run opencode auth login.");

    // With an empty detail nothing is appended, not even a space.
    EXPECT_EQ(RuntimeReadinessRows::openCodeUnavailableDetail("", en),
              "OpenCode status could not be checked.");
    EXPECT_EQ(RuntimeReadinessRows::openCodeUnavailableDetail("Timed out.", en),
              "OpenCode status could not be checked. Timed out.");
    // No readiness yet means checking.
    EXPECT_EQ(RuntimeReadinessRows::openCodeItem(std::nullopt, en).level, Level::checking);

    EXPECT_EQ(RuntimeReadinessRows::codexUnavailableDetail("", en), "Codex status could not be checked.");
    // A blank detail is not trimmed: " " is appended after the separator, leaving two trailing
    // spaces.
    EXPECT_EQ(RuntimeReadinessRows::codexUnavailableDetail(" ", en), "Codex status could not be checked.  ");
    EXPECT_EQ(RuntimeReadinessRows::codexUnavailableDetail("Timed out.", AppLanguage::spanish),
              "No se pudo comprobar el estado de Codex. Timed out.");
}

TEST(RuntimeReadinessRowsTest, InputFfmpegAndSpeechRows) {
    const AppLanguage en = AppLanguage::english;
    // Only the system default is present, so the row is blocked and offers a refresh; an empty
    // list blocks it too.
    auto item = RuntimeReadinessRows::microphoneInputItem(kDefaultOnly, "System Default", en);
    EXPECT_EQ(item.level, Level::blocked);
    EXPECT_EQ(item.detail, "No microphone input is available.");
    EXPECT_EQ(item.action, Action::refresh);
    EXPECT_EQ(RuntimeReadinessRows::microphoneInputItem({}, "x", en).level, Level::blocked);
    item = RuntimeReadinessRows::microphoneInputItem(kWithMicrophone, "USB Headset", AppLanguage::spanish);
    EXPECT_EQ(item.level, Level::ready);
    EXPECT_EQ(item.detail, "Entrada seleccionada: USB Headset");
    EXPECT_EQ(item.action, std::nullopt);

    // With no encoder path the row is blocked and points to setup; with a path it shows that path
    // and has no action.
    item = RuntimeReadinessRows::ffmpegItem(std::nullopt, en);
    EXPECT_EQ(item.level, Level::blocked);
    EXPECT_EQ(item.action, Action::openFFmpegSetup);
    item = RuntimeReadinessRows::ffmpegItem(std::filesystem::path("/usr/bin/ffmpeg"), en);
    EXPECT_EQ(item.detail, "Available at /usr/bin/ffmpeg.");
    EXPECT_EQ(item.action, std::nullopt);

    struct Case {
        bool whisper;
        bool speaker;
        Level level;
        const char* english;
    };
    // Ready only when both models are cached; any other mix warns. The cached model is named
    // first.
    const Case cases[] = {
        {true, true, Level::ready,
         "whisper.cpp large-v3-v20240930_626MB and the speaker diarizer are cached locally."},
        {true, false, Level::warning,
         "whisper.cpp large-v3-v20240930_626MB is cached; the speaker diarizer may prepare on the first "
         "diarization."},
        {false, true, Level::warning,
         "The speaker diarizer is cached; whisper.cpp large-v3-v20240930_626MB may prepare on the first "
         "transcription."},
        {false, false, Level::warning,
         "Speech models are not cached yet; first transcription may need local model preparation."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.whisper) + std::to_string(c.speaker));
        const SpeechModelReadiness models{"large-v3-v20240930_626MB", c.whisper, c.speaker};
        EXPECT_EQ(RuntimeReadinessRows::speechModelsItem(models, en).detail, c.english);
        for (const AppLanguage language : kAllAppLanguages) {
            const auto speech = RuntimeReadinessRows::speechModelsItem(models, language);
            EXPECT_EQ(speech.level, c.level);
            EXPECT_EQ(speech.action, std::nullopt);
            // In every language the model name appears whenever at least one model is cached and
            // is left out when none is.
            EXPECT_EQ(speech.detail.find("large-v3-v20240930_626MB") != std::string::npos,
                      c.whisper || c.speaker);
        }
    }
    // No speech model readiness yet means checking.
    EXPECT_EQ(RuntimeReadinessRows::speechModelsItem(std::nullopt, en).level, Level::checking);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
