/*
 * Supplies the application's version from the build-time macros VZ_APP_VERSION and VZ_APP_BUILD,
 * and formats it for the memo requests.
 */
#include "core/memo/AppBundle.h"

#include "core/text/UnicodeText.h"

namespace vz {

AppBundle AppBundle::main() {
#ifdef VZ_APP_BUILD
    return AppBundle{VZ_APP_VERSION, VZ_APP_BUILD};
#else
    return AppBundle{VZ_APP_VERSION, std::nullopt};
#endif
}

std::string AppBundle::versionText() const {
    // Trimming first makes a value of only whitespace count as missing: version " 2.3 " with build
    // " " gives "2.3".
    const std::string version = shortVersion ? UnicodeText::trimmed(*shortVersion) : std::string();
    const std::string buildNumber = build ? UnicodeText::trimmed(*build) : std::string();
    if (!version.empty() && !buildNumber.empty()) {
        return version + " (" + buildNumber + ")";
    }
    if (!version.empty()) {
        return version;
    }
    if (!buildNumber.empty()) {
        return buildNumber;
    }
    return "unknown";
}

AppVersionProvider AppBundle::defaultVersionProvider() {
    return [] { return AppBundle::main().versionText(); };
}

} // namespace vz
