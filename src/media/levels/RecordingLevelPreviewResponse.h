#pragma once

namespace vz {

// Shapes live input levels for the recording meter: quiet input is lifted on a square-root
// curve, a rise shows at once and a fall decays by 0.72 per reported level.
struct RecordingLevelPreviewResponse {
    double heldLevel = 0; // the level shown last

    double nextLevel(double input);
};

} // namespace vz
