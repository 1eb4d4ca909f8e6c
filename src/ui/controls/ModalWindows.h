#pragma once

#include <vector>

class QWindow;

namespace vz {

// Qt's own account of which modal window blocks which: the one place that reads it, and the one place
// that makes a window already on screen modal. Both need Qt's private Gui interface (see the .cpp).
class ModalWindows {
public:
    // Registers `window`, already on screen and with its modality set, as a modal window: from now on it
    // blocks what its modality says, as if it had been shown modal, without asking for the keyboard.
    static void makeModalOnScreen(QWindow& window);

    // The modal window that blocks `window`, the newest of those that do, by Qt's own rule; null when
    // nothing blocks it. (Qt's own answer to the question names, for a window-modal blocker, the window
    // the two have in common rather than the blocker.)
    static QWindow* blockerOf(QWindow& window);

    // Where the keyboard goes when `window` is to get it: the newest modal window that blocks it, or the
    // one that blocks that in turn; `window` itself when nothing blocks it.
    static QWindow& keyboardHolderFor(QWindow& window);

    // The modal windows that block `window`, the oldest first.
    static std::vector<QWindow*> blockersOf(QWindow& window);
};

} // namespace vz
