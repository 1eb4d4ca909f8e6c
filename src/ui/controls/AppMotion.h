#pragma once

namespace vz {

// Where a transition starts (insertion) or ends (removal), relative to the view at rest.
struct TransitionFrame {
    double opacity = 1;
    double scale = 1; // anchored at the top edge
    double offsetY = 0;
};

struct ViewTransition {
    TransitionFrame insertionFrom;
    TransitionFrame removalTo;
};

// The shared transitions of the interface.
class AppMotion {
public:
    // The inline guide cards: fade in while settling 8 down from a slightly smaller size, fade
    // out moving 4 up; only the fade under reduce motion.
    static ViewTransition permissionGuideTransition(bool reduceMotion);
    // The state at `progress` (0 = the transition's far end, 1 = at rest).
    static TransitionFrame interpolate(const TransitionFrame& farEnd, double progress);
};

} // namespace vz
