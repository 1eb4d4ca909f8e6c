#include "ui/main/PaneLayoutCalculator.h"

#include <algorithm>
#include <cmath>

namespace vz {

double PaneLayoutCalculator::clamp(double value, double low, double high) {
    return std::min(std::max(value, low), high);
}

PaneLayout PaneLayoutCalculator::layout(double containerWidth, bool showsLibrary, bool showsMemo,
                                        double sidebarWidth, double inspectorWidth,
                                        std::optional<ResizableDividerEdge> resizingEdge) {
    // A window system may hand over a non-finite width while a window is being set up.
    if (!std::isfinite(containerWidth)) {
        containerWidth = 0;
    }
    const double available = std::max(containerWidth - 2 * kOuterInset, 0.0);
    const double libraryDivider = showsLibrary ? kDividerWidth : 0;
    const double memoDivider = showsMemo ? kDividerWidth : 0;
    const double paneSpace = std::max(available - libraryDivider - memoDivider, 0.0);
    if (!showsLibrary && !showsMemo) {
        return {0, paneSpace, 0};
    }

    const double libraryMin = showsLibrary ? kLibraryMinimum : 0;
    const double memoMin = showsMemo ? kMemoMinimum : 0;
    const double libraryWanted = showsLibrary ? clamp(sidebarWidth, kLibraryMinimum, kLibraryMaximum) : 0;
    const double memoWanted = showsMemo ? clamp(inspectorWidth, kMemoMinimum, kMemoMaximum) : 0;

    const double side = paneSpace - kWorkspaceMinimum;
    const double minSum = libraryMin + memoMin;
    const double wantedSum = libraryWanted + memoWanted;

    double library = 0;
    double memo = 0;
    if (side < minSum) {
        const double scale = std::min(side > 0 ? side / minSum : 0.0, 1.0);
        library = libraryMin * scale;
        memo = memoMin * scale;
    } else if (side >= wantedSum) {
        library = libraryWanted;
        memo = memoWanted;
    } else if (!resizingEdge) {
        const double t = clamp((side - minSum) / (wantedSum - minSum), 0, 1);
        library = showsLibrary ? libraryMin + (libraryWanted - libraryMin) * t : 0;
        memo = showsMemo ? memoMin + (memoWanted - memoMin) * t : 0;
    } else if (*resizingEdge == ResizableDividerEdge::leadingPane) {
        library = showsLibrary
                      ? std::min(clamp(side - memoMin, kLibraryMinimum, kLibraryMaximum), libraryWanted)
                      : 0;
        memo = showsMemo ? std::min(memoWanted, std::max(side - library, kMemoMinimum)) : 0;
    } else {
        memo = showsMemo ? std::min(clamp(side - libraryMin, kMemoMinimum, kMemoMaximum), memoWanted) : 0;
        library = showsLibrary ? std::min(libraryWanted, std::max(side - memo, kLibraryMinimum)) : 0;
    }
    return {library, std::max(paneSpace - library - memo, 0.0), memo};
}

} // namespace vz
