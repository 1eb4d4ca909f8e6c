#pragma once

#include "app/model/AppLocalization.h"
#include "app/model/RecordingAlone.h"
#include "support/GuiApp.h"
#include "support/LibrarySamples.h"
#include "ui/controls/BusyFlag.h"

#include <string>
#include <vector>

namespace vz::test {

// The areas the capture card reads (the library, the recording road and readiness), built alone
// with both permissions granted and one real microphone, and the busy flag the window hands the
// card, raised and lowered by the test.
struct RecordingCardFixture {
    RecordingAlone areas;
    BusyFlag busy{[this] { return areas.isBusy(); }};
    // Whether the areas were made and the library opened.
    bool created = false;

    explicit RecordingCardFixture(const std::vector<std::string>& languages = {"en-US"}) {
        guiApp();
        areas.microphones = {{"mic-1", "Mic <b>&</b> 2", false}};
        created = areas.create(languages);
    }

    AppLibrary& library() { return *areas.library; }
    AppRecording& recording() { return *areas.recording; }
    AppReadiness& readiness() { return *areas.readiness; }

    // A long action starts or ends, as the model's busy flag tells it.
    void setBusy(bool value) {
        areas.busyActions += value ? 1 : -1;
        emit busy.changed();
    }

    // A session of the library, selected; `running` makes it the running capture.
    RecordingSession selectSession(ProcessingState state, bool running) {
        RecordingSession session = fullSession("Take", "2026-02-01T12:00:00Z");
        session.state = state;
        std::vector<RecordingSession> sessions = library().sessions();
        sessions.insert(sessions.begin(), session);
        library().setSessions(sessions);
        library().setSelectedSessionID(session.id);
        if (running) {
            recording().setRecordingSessionID(session.id);
        }
        return session;
    }

    RecordingCardFixture(const RecordingCardFixture&) = delete;
    RecordingCardFixture& operator=(const RecordingCardFixture&) = delete;
};

} // namespace vz::test
