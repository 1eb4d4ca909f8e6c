#pragma once

#include "core/text/AppLanguage.h"

namespace vz {

class AppHarnesses;
class AppLibrary;
class AppMemos;
class AppPlayback;
class AppReadiness;
class AppRecording;
class AppSpeechModel;
class BusyFlag;

// The areas of the application model that the recording workspace reads and acts on, with the
// little it needs of the model itself: its language and whether a long action runs. Made by the
// window's content view; every reference outlives the workspace.
struct WorkspaceAreas {
    AppLibrary& library;
    AppRecording& recording;
    AppPlayback& playback;
    AppReadiness& readiness;
    AppHarnesses& harnesses;
    AppMemos& memos;
    AppSpeechModel& speechModel;
    const BusyFlag& busy;
    AppLanguage language;
};

} // namespace vz
