#pragma once

#include "core/text/AppLanguage.h"

#include <vector>

class QObject;

namespace vz {
class AppModel;
}

namespace vz::screens {

// The fixed moment the demo library is looked at (UTC): 4 March 2026, 10:30.
inline constexpr long long kDemoNowUnixSeconds = 1772620200;

// A real application model on a private temporary library holding a few fixed recordings, newest
// first:
//   "Quarterly planning review"      complete: audio, three-speaker transcript, memo with tags
//   "Design sync with the mobile team" memo failed: transcript, no memo
//   "Customer interview"             recording failed, with its error
//   "Quick voice note"               recorded, without audio or transcript
// The newest is selected. The clock stands still at kDemoNowUnixSeconds; both memo tools, the
// speech models and ffmpeg report ready; both accesses are granted and two microphones are
// listed, so nothing looks at this machine's sound server or tools. Model and folder go away with
// `owner`.
AppModel& makeDemoModel(AppLanguage language, QObject* owner);

// Live levels of someone speaking: syllables over a quiet room.
std::vector<double> demoSpeechLevels();

// A recording of "Weekly sync" under way for 12:34, selected, without live levels yet.
void startDemoRecording(AppModel& model);

// The selected recording playing, half-way through, with a drawn waveform.
void startDemoPlayback(AppModel& model);

// Both memo tools reported missing, as the install guide expects; again a moment later, since
// the demo model's own first check would report them ready.
void reportMissingMemoTools(AppModel& model);

} // namespace vz::screens
