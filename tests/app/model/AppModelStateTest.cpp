/*
 * Checks the model's observable state: defaults on empty settings, the shape of every Qt property,
 * restoring stored choices, and when changes notify. Only the source mode is written to settings
 * at first start, and an invalid stored mode is written back after being replaced. Setters compare
 * values before emitting, so an equal value sends no signal, while side effects such as writing
 * the setting still happen. The permission guide drives a recheck timer that runs only while the
 * guide is shown. Static permission checks and localized error texts are covered last.
 */
#include "app/model/AppModel.h"
#include "app/model/AppLocalization.h"

#include "AppModelFixture.h"
#include "QtPrinters.h"

#include <QMetaProperty>
#include <QSignalSpy>

#include <set>

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::AppModelFixture;

// Reads the raw stored value, so tests check what reached the settings and not just what the
// model's getter returns.
QVariant stored(const AppModelFixture& fixture, const char* key) {
    return fixture.settings->value(QString::fromLatin1(key));
}

TEST(AppModelStateTest, FirstStartWithEmptySettings) {
    AppModelFixture fixture;
    auto model = fixture.create();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->harnesses().selectedHarness(), MemoHarness::codex);
    EXPECT_EQ(model->harnesses().catalog(MemoHarness::codex).selectedModelID(),
              QStringLiteral("gpt-5.4-mini"));
    EXPECT_EQ(model->harnesses().catalog(MemoHarness::opencode).selectedModelID(), QString());
    EXPECT_EQ(model->readiness().selectedMicrophoneID(), QStringLiteral("system-default"));
    EXPECT_EQ(model->readiness().selectedSourceMode(), SourceMode::microphoneAndSystem);

    // On first start only the source mode key is written. The other defaults stay unstored.
    EXPECT_EQ(fixture.settings->allKeys(), QStringList{QStringLiteral("VuzadAdoze.selectedSourceMode")});
    EXPECT_EQ(stored(fixture, AppReadiness::kSelectedSourceModeKey), QStringLiteral("microphoneAndSystem"));
}

TEST(AppModelStateTest, InitialValues) {
    AppModelFixture fixture;
    auto model = fixture.create();
    ASSERT_TRUE(model);
    // The level meter starts as 64 bars, each at 0.08.
    EXPECT_EQ(model->recording().recordingLevels(), std::vector<double>(64, 0.08));
    EXPECT_EQ(model->harnesses().install(MemoHarness::codex).state(), CodexInstallState::idle());
    EXPECT_EQ(model->harnesses().install(MemoHarness::opencode).state(), CodexInstallState::idle());
    EXPECT_FALSE(model->isBusy());
    EXPECT_FALSE(model->readiness().showPermissionGuide());
    EXPECT_EQ(model->recording().recordingElapsed(), 0);
    EXPECT_EQ(model->playback().playbackSessionID(), std::nullopt);
}

TEST(AppModelStateTest, EveryPropertyIsWritableAndNotifiesThroughItsOwnSignal) {
    // The model keeps its own few properties; the rest belong to its areas and each harness's
    // objects.
    const struct {
        const char* name;
        const QMetaObject& meta;
        int minimumCount;
    } objects[] = {
        {"AppModel", AppModel::staticMetaObject, 2},
        {"AppLibrary", AppLibrary::staticMetaObject, 4},
        {"AppRecording", AppRecording::staticMetaObject, 4},
        {"AppPlayback", AppPlayback::staticMetaObject, 5},
        {"AppReadiness", AppReadiness::staticMetaObject, 6},
        {"AppSpeechModel", AppSpeechModel::staticMetaObject, 1},
        {"AppHarnesses", AppHarnesses::staticMetaObject, 1},
        {"HarnessCatalog", HarnessCatalog::staticMetaObject, 4},
        {"HarnessInstall", HarnessInstall::staticMetaObject, 3},
    };
    for (const auto& object : objects) {
        SCOPED_TRACE(object.name);
        const QMetaObject& meta = object.meta;
        // The minimum count guards against properties disappearing from the meta-object, which
        // would let the loop below pass without checking anything.
        EXPECT_GE(meta.propertyCount() - meta.propertyOffset(), object.minimumCount);
        std::set<QByteArray> signalNames;
        // Starting at propertyOffset skips inherited properties. A set size equal to the property
        // count proves that no two properties share a notify signal.
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            const QMetaProperty property = meta.property(i);
            SCOPED_TRACE(property.name());
            EXPECT_TRUE(property.isWritable());
            ASSERT_TRUE(property.hasNotifySignal());
            EXPECT_EQ(property.notifySignal().name(), QByteArray(property.name()) + "Changed");
            signalNames.insert(property.notifySignal().name());
        }
        EXPECT_EQ(signalNames.size(), static_cast<std::size_t>(meta.propertyCount() - meta.propertyOffset()));
    }

    AppModelFixture fixture;
    auto model = fixture.create();
    ASSERT_TRUE(model);
    QSignalSpy spy(model.get(), &AppModel::isBusyChanged);
    // Writing through the meta-object must reach the real setter: setProperty returns true and the
    // notify signal fires once.
    EXPECT_TRUE(model->setProperty("isBusy", true));
    EXPECT_TRUE(model->isBusy());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(model->readiness().property("selectedSourceMode").value<SourceMode>(),
              SourceMode::microphoneAndSystem);
    EXPECT_EQ(model->harnesses().catalog(MemoHarness::codex).property("selectedModelID").toString(),
              QStringLiteral("gpt-5.4-mini"));
}

TEST(AppModelStateTest, StoredChoicesAreRestored) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, QString>> values;
        MemoHarness harness;
        SourceMode mode;
        QString codexModel;
        QString microphone;
        QString storedMode; // what the settings hold afterwards
    };
    // Row one: the harness stored in another letter case is not matched, so the default stays. Row
    // two: a mode in the wrong case is replaced with microphoneAndSystem and written back. Row
    // three: an empty model ID is kept as empty, and the microphone is restored but dropped to
    // system-default because no device lists it.
    const Case cases[] = {
        {"harness in another case",
         {{AppHarnesses::kMemoHarnessKey, QStringLiteral("OpenCode")}},
         MemoHarness::codex,
         SourceMode::microphoneAndSystem,
         QStringLiteral("gpt-5.4-mini"),
         QStringLiteral("system-default"),
         QStringLiteral("microphoneAndSystem")},
        {"invalid mode is replaced and written back",
         {{AppHarnesses::kMemoHarnessKey, QStringLiteral("opencode")},
          {AppReadiness::kSelectedSourceModeKey, QStringLiteral("systemaudio")}},
         MemoHarness::opencode,
         SourceMode::microphoneAndSystem,
         QStringLiteral("gpt-5.4-mini"),
         QStringLiteral("system-default"),
         QStringLiteral("microphoneAndSystem")},
        {"texts taken unchanged",
         {{AppHarnesses::kCodexMemoModelKey, QString()},
          {AppReadiness::kSelectedMicrophoneKey, QStringLiteral("alsa_input.usb-gone")},
          {AppReadiness::kSelectedSourceModeKey, QStringLiteral("systemAudio")}},
         MemoHarness::codex,
         SourceMode::systemAudio,
         QString(),
         // Restored, then given up at once: no sound server lists it.
         QStringLiteral("system-default"),
         QStringLiteral("systemAudio")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppModelFixture fixture;
        for (const auto& [key, value] : c.values) {
            fixture.settings->setValue(QString::fromLatin1(key), value);
        }
        auto model = fixture.create();
        ASSERT_TRUE(model);
        EXPECT_EQ(model->harnesses().selectedHarness(), c.harness);
        EXPECT_EQ(model->readiness().selectedSourceMode(), c.mode);
        EXPECT_EQ(model->harnesses().catalog(MemoHarness::codex).selectedModelID(), c.codexModel);
        EXPECT_EQ(model->readiness().selectedMicrophoneID(), c.microphone);
        EXPECT_EQ(stored(fixture, AppReadiness::kSelectedSourceModeKey), c.storedMode);
    }
}

TEST(AppModelStateTest, AnEqualValueNotifiesNobodyButItsSideEffectsStillRun) {
    AppModelFixture fixture;
    auto model = fixture.create();
    ASSERT_TRUE(model);
    // Removing the stored key first shows that assigning an equal mode still writes the setting,
    // even though no signal fires.
    fixture.settings->remove(QString::fromLatin1(AppReadiness::kSelectedSourceModeKey));

    AppReadiness& readiness = model->readiness();
    QSignalSpy modeSpy(&readiness, &AppReadiness::selectedSourceModeChanged);
    readiness.setSelectedSourceMode(readiness.selectedSourceMode());
    EXPECT_EQ(modeSpy.count(), 0);
    EXPECT_EQ(stored(fixture, AppReadiness::kSelectedSourceModeKey), QStringLiteral("microphoneAndSystem"));
    readiness.setSelectedSourceMode(SourceMode::microphone);
    EXPECT_EQ(modeSpy.count(), 1);
    EXPECT_EQ(stored(fixture, AppReadiness::kSelectedSourceModeKey), QStringLiteral("microphone"));

    AppRecording& recording = model->recording();
    QSignalSpy levelSpy(&recording, &AppRecording::recordingLevelsChanged);
    // Level vectors compare element by element. The default levels emit nothing, while changing a
    // single element emits once.
    recording.setRecordingLevels(std::vector<double>(64, 0.08));
    EXPECT_EQ(levelSpy.count(), 0);
    auto levels = recording.recordingLevels();
    levels.back() = 0.5;
    recording.setRecordingLevels(levels);
    EXPECT_EQ(levelSpy.count(), 1);

    QSignalSpy harnessSpy(&model->harnesses(), &AppHarnesses::selectedHarnessChanged);
    model->harnesses().setSelectedHarness(MemoHarness::opencode);
    model->harnesses().setSelectedHarness(MemoHarness::opencode);
    EXPECT_EQ(harnessSpy.count(), 1);
    EXPECT_EQ(stored(fixture, AppHarnesses::kMemoHarnessKey), QStringLiteral("opencode"));

    // Absent and present-but-empty differ; two absent values do not.
    QSignalSpy bannerSpy(model.get(), &AppModel::bannerMessageChanged);
    model->setBannerMessage(std::nullopt);
    EXPECT_EQ(bannerSpy.count(), 0);
    // An empty string is a present banner, so it differs from none and emits.
    model->setBannerMessage(QString());
    EXPECT_EQ(bannerSpy.count(), 1);
}

TEST(AppModelStateTest, ThePermissionGuideRunsTheRecheckTimer) {
    AppModelFixture fixture;
    auto model = fixture.create();
    ASSERT_TRUE(model);
    // Showing the guide starts the fixture's recheck timer with an interval of 0.8. Each tick
    // rereads the permissions, here picking up the newly authorized screen-recording value.
    model->readiness().setShowPermissionGuide(true);
    ASSERT_NE(fixture.lastTimer, nullptr);
    auto* timer = fixture.lastTimer;
    EXPECT_TRUE(timer->isActive());
    EXPECT_DOUBLE_EQ(timer->interval(), 0.8);

    fixture.permissions.screenRecording = CapturePermissionValue::authorized;
    timer->tick();
    EXPECT_EQ(model->readiness().capturePermissions(), fixture.permissions);

    model->readiness().setShowPermissionGuide(true); // assigned again: still one running timer
    EXPECT_EQ(fixture.lastTimer, timer);
    model->readiness().setShowPermissionGuide(false);
    // Resetting lastTimer before the second hide proves that hiding an already hidden guide
    // creates no new timer.
    fixture.lastTimer = nullptr;
    model->readiness().setShowPermissionGuide(false);
    EXPECT_EQ(fixture.lastTimer, nullptr);
}

TEST(AppModelStateTest, CanRecord) {
    using V = CapturePermissionValue;
    struct Case {
        CapturePermissionState state;
        bool microphone;
        bool systemAudio;
        bool both;
    };
    // canRecord needs each permission the mode uses to be authorized. notDetermined counts as not
    // granted, and the combined mode needs both.
    const Case cases[] = {
        {{V::authorized, V::denied}, true, false, false},
        {{V::authorized, V::authorized}, true, true, true},
        {{V::notDetermined, V::authorized}, false, true, false},
        {{V::restricted, V::restricted}, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.state.microphone)) + "/" +
                     std::string(rawValue(c.state.screenRecording)));
        EXPECT_EQ(c.state.canRecord(SourceMode::microphone), c.microphone);
        EXPECT_EQ(c.state.canRecord(SourceMode::systemAudio), c.systemAudio);
        EXPECT_EQ(c.state.canRecord(SourceMode::microphoneAndSystem), c.both);
    }
    EXPECT_EQ(capturePermissionValueFromRawValue("notDetermined"), V::notDetermined);
    // Parsing raw values is case-sensitive: a capitalized name gives nullopt.
    EXPECT_EQ(capturePermissionValueFromRawValue("Authorized"), std::nullopt);
}

TEST(AppModelStateTest, UserFacingErrors) {
    // The failed-chunks text is a fixed lead followed by the chunk lines joined with semicolons,
    // and its description equals the English localization.
    const auto failed = ChunkedTranscriptionError::failedChunks({"chunk 0: A", "chunk 1: B"});
    EXPECT_EQ(
        AppLocalization::localizedError(failed, AppLanguage::english),
        QStringLiteral("One or more recording chunks could not be transcribed: chunk 0: A; chunk 1: B"));
    EXPECT_EQ(QString::fromStdString(failed.description()),
              AppLocalization::localizedError(failed, AppLanguage::english));
    EXPECT_EQ(AppLocalization::localizedError(ChunkedTranscriptionError::missingFinalAudio(),
                                              AppLanguage::portugueseBrazil),
              QString::fromUtf8("A gravação foi salva, mas o arquivo final de áudio está ausente."));
    EXPECT_EQ(
        AppLocalization::localizedError(ChunkedTranscriptionError::emptyTranscript(), AppLanguage::spanish),
        QString::fromUtf8(
            "No se produjo ninguna transcripción hablada a partir de los fragmentos de la grabación."));
    EXPECT_EQ(AppLocalization::localizedError(CodexMemoError::codexNotFound(), AppLanguage::english),
              QStringLiteral("Codex CLI was not found."));
    // storageFailed puts the localized storage label in front of the localized error text.
    EXPECT_EQ(AppLocalization::storageFailed(FileStoreError::audioFileOutsideSessionDirectory(),
                                             AppLanguage::spanish),
              QString::fromUtf8("Falló el almacenamiento: El archivo de audio está fuera de la carpeta de "
                                "almacenamiento de esta grabación."));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
