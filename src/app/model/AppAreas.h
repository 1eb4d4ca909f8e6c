#pragma once

#include "app/model/AppHarnesses.h"
#include "app/model/AppLibrary.h"
#include "app/model/AppMemos.h"
#include "app/model/AppPlayback.h"
#include "app/model/AppReadiness.h"
#include "app/model/AppRecording.h"
#include "app/model/HarnessDependencies.h"
#include "app/model/LibraryDependencies.h"
#include "app/model/ReadinessDependencies.h"
#include "app/model/RepeatingTimer.h"
#include "app/model/SessionListWriter.h"
#include "core/base/IsoDateTime.h"
#include "core/library/FileStore.h"
#include "core/memo/MemoGenerating.h"
#include "core/process/SystemProcessRunner.h"
#include "core/text/AppLanguage.h"
#include "media/capture/AudioCaptureService.h"
#include "media/speech/SpeechProcessing.h"

#include <QSettings>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vz {

// The areas of the application model, made and wired in one place: which area hears which (each
// area's host answers from the others) and the order of the start. The model builds them over the
// real services; tests build them over stand-ins, so both run this one wiring.
//
// Main thread only. The library's saves reach the disk before the areas go.
class AppAreas {
public:
    // What the areas ask of whoever holds them: the banner and the busy flag.
    class Host {
    public:
        virtual ~Host() = default;
        // Replaces the message shown.
        virtual void showBanner(const QString& message) = 0;
        // An alert that must be read whatever else is said (see AppModel::queueBannerMessage).
        virtual void queueBanner(const QString& message) = 0;
        virtual bool isBusy() const = 0;
        // Runs one long user action: `operation` starts it and calls its finish when it is over.
        virtual void runBusy(const std::function<void(AppRecording::BusyFinish)>& operation) = 0;
    };

    // What the areas work on besides what each reads for itself.
    struct Services {
        AppLanguage language = AppLanguage::english;
        // Where the stored choices live.
        std::shared_ptr<QSettings> settings;
        std::function<DateTime()> clock;
        // The recording and playback clocks and the permission re-checks.
        RepeatingTimerFactory timerFactory;
        std::shared_ptr<FileStore> store;
        std::shared_ptr<AudioCaptureService> recorder;
        std::shared_ptr<SpeechProcessing> speech;
        std::shared_ptr<SystemProcessRunner> ffmpegRunner;
        std::shared_ptr<CodexMemoService> codex;
        std::shared_ptr<OpenCodeMemoService> openCode;
        std::shared_ptr<MemoGenerating> codexGenerator;
        std::shared_ptr<MemoGenerating> openCodeGenerator;
    };

    // Makes every area; none asks another anything before all exist. `host` outlives the areas.
    AppAreas(Host& host, Services services, const LibraryDependencies& library,
             const ReadinessDependencies& readiness, const HarnessDependencies& harnesses);
    ~AppAreas();

    // The start: the stored choices, the library list, the sessions a closed app left half-way,
    // the newest session selected, the faults found (`earlierFault` first, as found before the
    // areas were made), then the first looks at the machine and the reads of the library's files.
    void start(const std::optional<QString>& earlierFault = std::nullopt);

    AppLibrary& library() { return *m_library; }
    const AppLibrary& library() const { return *m_library; }
    AppRecording& recording() { return *m_recording; }
    const AppRecording& recording() const { return *m_recording; }
    AppPlayback& playback() { return *m_playback; }
    const AppPlayback& playback() const { return *m_playback; }
    AppReadiness& readiness() { return *m_readiness; }
    const AppReadiness& readiness() const { return *m_readiness; }
    AppHarnesses& harnesses() { return *m_harnesses; }
    const AppHarnesses& harnesses() const { return *m_harnesses; }
    AppMemos& memos() { return *m_memos; }
    const AppMemos& memos() const { return *m_memos; }
    const Services& services() const { return m_services; }

    // Waits until every save of the list asked for so far is on disk.
    void flushSessionSaves();

    AppAreas(const AppAreas&) = delete;
    AppAreas& operator=(const AppAreas&) = delete;

private:
    Host& m_host;
    const Services m_services;

    std::unique_ptr<AppPlayback> m_playback;
    // Destroyed before every area but playback (see the destructor), so the exit writes every
    // queued save while the rest still exists.
    std::unique_ptr<SessionListWriter> m_sessionListWriter;
    std::unique_ptr<AppLibrary> m_library;
    std::unique_ptr<AppRecording> m_recording;
    // Its readiness checks still winding down end with it: declared after everything they use, so
    // they end first.
    std::unique_ptr<AppReadiness> m_readiness;
    std::unique_ptr<AppHarnesses> m_harnesses;
    std::unique_ptr<AppMemos> m_memos;
};

} // namespace vz
