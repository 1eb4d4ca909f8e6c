#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vz {

// Gives the version text written into every memo request; callable from any thread.
using AppVersionProvider = std::function<std::string()>;

// The application's version values, standing in for a bundle's short version and build number.
struct AppBundle {
    std::optional<std::string> shortVersion;
    std::optional<std::string> build;

    // The values of this build of the application (its version; no separate build number).
    static AppBundle main();

    // "2.3 (41)" when both values are there, either one alone, or "unknown"; values are trimmed and
    // a blank one counts as missing.
    std::string versionText() const;

    // The default provider of the memo harnesses: the main bundle's version text, read anew at
    // every call.
    static AppVersionProvider defaultVersionProvider();
};

} // namespace vz
