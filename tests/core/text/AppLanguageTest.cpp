/*
 * Pins down how the app picks its interface language. preferredAppLanguage walks a list of locale
 * identifiers and returns the first one that maps to a supported language, falling back to
 * English. preferredLanguagesFromEnvironment builds such a list from Linux locale variables, which
 * it reads through a lookup the caller supplies. The second test feeds that list straight into the
 * first, so together they form one path from environment to language.
 */
#include "core/text/AppLanguage.h"

#include <gtest/gtest.h>

#include <map>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(AppLanguage, PreferredPicksTheFirstSupportedIdentifier) {
    using L = AppLanguage;
    // Matching ignores case, accepts '-' or '_' and ignores trailing extensions, but Portuguese
    // needs the region to be exactly BR, so "pt-BRX", "pt" and "pt-PT" are skipped. "es" with or
    // without a region matches Spanish, while "esperanto" does not. Example: {"fr", "pt_BR", "en"}
    // skips fr and stops at pt_BR.
    const struct {
        std::vector<std::string> identifiers;
        AppLanguage expected;
    } cases[] = {
        {{}, L::english},
        {{"pt-BR"}, L::portugueseBrazil},
        {{"pt_BR"}, L::portugueseBrazil},
        {{"PT-br"}, L::portugueseBrazil},
        {{"pt-BR-u-ca-gregory"}, L::portugueseBrazil},
        {{"pt-BRX"}, L::english},
        {{"pt"}, L::english},
        {{"pt-PT", "es-MX"}, L::spanish},
        {{"es"}, L::spanish},
        {{"es-419"}, L::spanish},
        {{"esperanto"}, L::english},
        {{"fr-FR", "de", "en-GB", "es"}, L::english},
        {{"fr", "pt_BR", "en"}, L::portugueseBrazil},
        {{"en-US", "pt-BR"}, L::english},
        {{"ja", "zh-Hans"}, L::english},
        {{""}, L::english},
    };
    for (const auto& c : cases) {
        // Joins the identifiers so that a failing case names its input in the message.
        std::string shown;
        for (const auto& id : c.identifiers) {
            shown += id + " ";
        }
        EXPECT_EQ(preferredAppLanguage(c.identifiers), c.expected) << shown;
    }
    // Raw values are the canonical tags, and pt-BR keeps its hyphen and upper-case region.
    EXPECT_EQ(rawValue(AppLanguage::portugueseBrazil), "pt-BR");
    EXPECT_EQ(rawValue(AppLanguage::english), "en");
    EXPECT_EQ(rawValue(AppLanguage::spanish), "es");
}

TEST(AppLanguage, LinuxLocaleVariablesGiveThePreferenceList) {
    using Env = std::map<std::string, std::string>;
    // Codesets and modifiers are dropped (es_ES.UTF-8@euro gives es_ES), C and POSIX give nothing,
    // and empty LANGUAGE entries are skipped. LANGUAGE's colon-separated entries come first, and
    // LC_ALL or LC_MESSAGES values come before LANG's; every set variable adds to the list rather
    // than the first one winning.
    const struct {
        Env environment;
        std::vector<std::string> languages;
        AppLanguage expected;
    } cases[] = {
        {{{"LANG", "pt_BR.UTF-8"}}, {"pt_BR"}, AppLanguage::portugueseBrazil},
        {{{"LANG", "es_ES.UTF-8@euro"}}, {"es_ES"}, AppLanguage::spanish},
        {{{"LANG", "pt_PT.UTF-8"}}, {"pt_PT"}, AppLanguage::english},
        {{{"LANGUAGE", "fr:es_MX:en"}, {"LANG", "de_DE.UTF-8"}},
         {"fr", "es_MX", "en", "de_DE"},
         AppLanguage::spanish},
        {{{"LANGUAGE", "::pt_BR"}}, {"pt_BR"}, AppLanguage::portugueseBrazil},
        {{{"LC_ALL", "C.UTF-8"}, {"LC_MESSAGES", "POSIX"}, {"LANG", "es_AR.utf8"}},
         {"es_AR"},
         AppLanguage::spanish},
        {{{"LC_ALL", "en_GB.UTF-8"}, {"LANG", "pt_BR.UTF-8"}}, {"en_GB", "pt_BR"}, AppLanguage::english},
        {{{"LC_MESSAGES", "pt_BR"}, {"LANG", "en_US.UTF-8"}},
         {"pt_BR", "en_US"},
         AppLanguage::portugueseBrazil},
        {{{"LANG", "C"}}, {}, AppLanguage::english},
        {{}, {}, AppLanguage::english},
    };
    for (const auto& c : cases) {
        const auto languages =
            preferredLanguagesFromEnvironment([&](const char* name) -> std::optional<std::string> {
                const auto it = c.environment.find(name);
                return it == c.environment.end() ? std::nullopt : std::optional(it->second);
            });
        EXPECT_EQ(languages, c.languages);
        EXPECT_EQ(preferredAppLanguage(languages), c.expected);
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
