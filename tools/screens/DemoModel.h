#pragma once

#include "core/text/AppLanguage.h"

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

} // namespace vz::screens
