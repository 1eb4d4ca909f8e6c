/*
 * Checks the three per-language text catalogs. The tables must stay aligned with the key lists,
 * translations must keep English's placeholders, and specific keys must give known wording. No
 * text may name desktop features that Linux lacks, filling a template must not re-read inserted
 * values, and the raw names of keys and languages must round-trip. The tables are read both
 * directly as rows and through TextCatalog's lookups.
 */
#include "core/text/TextCatalog.h"

#include "core/text/TextCatalogTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// Binds a reference to a table instead of copying it, and pairs it with the language the table
// belongs to.
struct LanguageTable {
    AppLanguage language;
    const TextCatalogTable& table;
};

std::vector<LanguageTable> tables() {
    return {{AppLanguage::english, englishTextCatalogTable()},
            {AppLanguage::portugueseBrazil, portugueseTextCatalogTable()},
            {AppLanguage::spanish, spanishTextCatalogTable()}};
}

TEST(TextCatalogTest, EveryTableHoldsEveryKeyOnceInTheKeysOrder) {
    for (const auto& [language, table] : tables()) {
        SCOPED_TRACE(std::string(rawValue(language)));
        // ASSERT rather than EXPECT, so a wrong row count ends the check before the indexed loop
        // reads past the end.
        ASSERT_EQ(table.texts.size(), kAppTextCount);
        for (std::size_t i = 0; i < kAppTextCount; ++i) {
            // Row i must carry key i of allAppTexts, so every key appears once and in the same
            // order in all tables.
            EXPECT_EQ(table.texts[i].first, allAppTexts()[i]) << "row " << i;
            EXPECT_FALSE(table.texts[i].second.empty()) << rawValue(table.texts[i].first);
        }
        ASSERT_EQ(table.phrases.size(), kAppPhraseCount);
        for (std::size_t i = 0; i < kAppPhraseCount; ++i) {
            EXPECT_EQ(table.phrases[i].first, allAppPhrases()[i]) << "row " << i;
            EXPECT_FALSE(table.phrases[i].second.empty()) << rawValue(table.phrases[i].first);
        }
    }
}

TEST(TextCatalogTest, EveryLanguageNamesTheSamePlaceholdersAsEnglish) {
    for (const AppPhrase phrase : allAppPhrases()) {
        // English is the reference: a translation that drops, adds or renames a placeholder gives
        // a different result from placeholders and fails.
        const auto english =
            TextCatalog::placeholders(TextCatalog::phraseTemplate(phrase, AppLanguage::english));
        for (const AppLanguage language : {AppLanguage::portugueseBrazil, AppLanguage::spanish}) {
            SCOPED_TRACE(std::string(rawValue(phrase)) + " " + std::string(rawValue(language)));
            EXPECT_EQ(TextCatalog::placeholders(TextCatalog::phraseTemplate(phrase, language)), english);
        }
    }
}

TEST(TextCatalogTest, KnownTextsAndTheLinuxWording) {
    struct Case {
        AppText key;
        AppLanguage language;
        std::string text;
    };
    // Two keys may share English wording (libraryReady and onDeviceLibrary), and keys whose names
    // mention the dock carry taskbar wording.
    const Case cases[] = {
        {AppText::appTitle, AppLanguage::portugueseBrazil, "Parlo Radoz"},
        {AppText::settingsWindowTitle, AppLanguage::spanish, "Ajustes de Parlo Radoz"},
        {AppText::thisRecording, AppLanguage::portugueseBrazil, "esta gravação"},
        {AppText::status, AppLanguage::spanish, "Estado"},
        {AppText::libraryReady, AppLanguage::english, "On-device library"},
        {AppText::onDeviceLibrary, AppLanguage::english, "On-device library"},
        {AppText::hideDockIcon, AppLanguage::english, "Hide from taskbar"},
        {AppText::hideDockIcon, AppLanguage::portugueseBrazil, "Ocultar da barra de tarefas"},
        {AppText::hideDockIcon, AppLanguage::spanish, "Ocultar de la barra de tareas"},
        {AppText::hideDockIconDescription, AppLanguage::english,
         "Hide the app from the taskbar while keeping tray access."},
        {AppText::startAtLoginDescription, AppLanguage::spanish,
         "Inicia Parlo Radoz automáticamente al iniciar sesión en el escritorio."},
        {AppText::screenRecording, AppLanguage::portugueseBrazil, "Captura do Áudio do Sistema"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.key)) + " " + std::string(rawValue(c.language)));
        EXPECT_EQ(TextCatalog::text(c.key, c.language), c.text);
    }
}

TEST(TextCatalogTest, NoTextNamesThingsALinuxDesktopDoesNotHave) {
    // Matching is a plain, case-sensitive substring search over every text and phrase of every
    // table.
    const std::string_view foreign[] = {
        "macOS",           "Dock",     "Homebrew",           "ScreenCaptureKit",
        "System Settings", "menu bar", "Ajustes do Sistema", "Configuración del Sistema"};
    for (const auto& [language, table] : tables()) {
        for (const auto& [key, text] : table.texts) {
            for (const auto word : foreign) {
                EXPECT_EQ(text.find(word), std::string_view::npos) << rawValue(key) << ": " << text;
            }
        }
        for (const auto& [key, text] : table.phrases) {
            for (const auto word : foreign) {
                EXPECT_EQ(text.find(word), std::string_view::npos) << rawValue(key) << ": " << text;
            }
        }
    }
}

TEST(TextCatalogTest, FillingInsertsValuesWithoutReadingThemAsPlaceholders) {
    // The error value contains {index}, yet it stays literal, because values are inserted after
    // the placeholders are found and are not scanned again.
    EXPECT_EQ(TextCatalog::phrase(AppPhrase::chunkFailure, AppLanguage::english,
                                  {{"index", "2"}, {"error", "bad {index} here"}}),
              "chunk 2: bad {index} here");
    // A name with no value keeps its braces, a lone open brace passes through unchanged, and an
    // empty template gives an empty result.
    EXPECT_EQ(TextCatalog::fill("{a} and {b}", {{"a", "x"}}), "x and {b}");
    EXPECT_EQ(TextCatalog::fill("open { brace", {{"a", "x"}}), "open { brace");
    EXPECT_EQ(TextCatalog::fill("", {}), "");
}

TEST(TextCatalogTest, RawValuesRoundTripExactly) {
    for (const AppText key : allAppTexts()) {
        EXPECT_EQ(appTextFromRawValue(rawValue(key)), key);
    }
    EXPECT_EQ(rawValue(AppText::appTitle), "appTitle");
    // Lookups by raw value are exact and case-sensitive, unlike preferredAppLanguage, which
    // accepts "PT-br".
    EXPECT_EQ(appTextFromRawValue("AppTitle"), std::nullopt);
    EXPECT_EQ(appLanguageFromRawValue("pt-BR"), AppLanguage::portugueseBrazil);
    EXPECT_EQ(appLanguageFromRawValue("pt-br"), std::nullopt);
    EXPECT_EQ(appLanguageFromRawValue("es"), AppLanguage::spanish);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
