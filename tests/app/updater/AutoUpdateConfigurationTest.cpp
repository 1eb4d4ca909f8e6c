#include "app/updater/AutoUpdateConfiguration.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using Env = QHash<QString, QString>;

const QString kFeedVar = QString::fromLatin1(AutoUpdateConfiguration::kFeedEnvironmentVariable);
const QString kKeyVar = QString::fromLatin1(AutoUpdateConfiguration::kKeyEnvironmentVariable);
const QString kFeedKey = QString::fromLatin1(AutoUpdateConfiguration::kFeedInformationKey);
const QString kKeyKey = QString::fromLatin1(AutoUpdateConfiguration::kKeyInformationKey);
const QString kKey16 = QStringLiteral("0123456789abcdef");

struct Row {
    const char* what;
    Env environment;
    QVariantMap info;
    std::optional<QString> feed; // none: no configuration
    QString key = kKey16;
};

TEST(AutoUpdateConfigurationTest, ReadsTheEnvironmentBeforeTheBuildInformation) {
    const std::vector<Row> rows = {
        {"environment trimmed",
         {{kFeedVar, " \n https://updates.example.com/feed.xml \t\n"}, {kKeyVar, kKey16}},
         {},
         "https://updates.example.com/feed.xml"},
        {"blank environment falls back",
         {{kFeedVar, "  \n "}, {kKeyVar, kKey16}},
         {{kFeedKey, "https://info.example.com/a.xml"}},
         "https://info.example.com/a.xml"},
        {"capital scheme accepted",
         {{kFeedVar, "HTTPS://updates.example.com/f"}, {kKeyVar, kKey16}},
         {},
         "https://updates.example.com/f"},
        {"usable http environment is decisive",
         {{kFeedVar, "http://updates.example.com/f"}, {kKeyVar, kKey16}},
         {{kFeedKey, "https://info.example.com/a.xml"}},
         std::nullopt},
        {"https without host", {{kFeedVar, "https://"}, {kKeyVar, kKey16}}, {}, std::nullopt},
        {"not a url", {{kFeedVar, "https://exa mple.com/ feed"}, {kKeyVar, kKey16}}, {}, std::nullopt},
        {"number under the key", {{kKeyVar, kKey16}}, {{kFeedKey, 42}}, std::nullopt},
        {"nothing at all", {}, {}, std::nullopt},
        {"key from information",
         {{kFeedVar, "https://u.example.com/f"}},
         {{kKeyKey, " " + kKey16 + " "}},
         "https://u.example.com/f"},
        {"key of 15 characters",
         {{kFeedVar, "https://u.example.com/f"}, {kKeyVar, "0123456789abcde"}},
         {},
         std::nullopt},
        {"short environment key does not fall back",
         {{kFeedVar, "https://u.example.com/f"}, {kKeyVar, "short"}},
         {{kKeyKey, kKey16}},
         std::nullopt},
        // Sixteen characters as the user sees them, though more bytes and code points.
        {"key counted in characters",
         {{kFeedVar, "https://u.example.com/f"},
          {kKeyVar, QString::fromUtf8("çãõé👍🏽abcdefghijkl")}},
         {},
         "https://u.example.com/f",
         QString::fromUtf8("çãõé👍🏽abcdefghijkl")},
        {"15 characters with combining marks",
         {{kFeedVar, "https://u.example.com/f"},
          {kKeyVar, QString::fromUtf8("e\u0301e\u0301e\u0301abcdefghijkl")}},
         {},
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto configuration = AutoUpdateConfiguration::current(row.environment, row.info);
        ASSERT_EQ(configuration.has_value(), row.feed.has_value());
        if (configuration) {
            EXPECT_EQ(configuration->feedURL, QUrl(*row.feed));
            EXPECT_EQ(configuration->publicEDKey, row.key);
        }
    }
}

TEST(AutoUpdateConfigurationTest, SixteenCharactersAreEnough) {
    const auto configuration =
        AutoUpdateConfiguration::current({{kFeedVar, "https://u.example.com/f"}, {kKeyVar, kKey16}}, {});
    ASSERT_TRUE(configuration);
    EXPECT_EQ(configuration->publicEDKey, kKey16);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
