#include "ScreenPages.h"

namespace vz::screens {

std::vector<ScreenPage>& screenPages() {
    static std::vector<ScreenPage> pages;
    return pages;
}

ScreenPageRegistration::ScreenPageRegistration(ScreenPage page) {
    screenPages().push_back(std::move(page));
}

} // namespace vz::screens
