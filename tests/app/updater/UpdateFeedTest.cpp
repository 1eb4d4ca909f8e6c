/*
 * Tests UpdateFeed: how compareVersions orders version strings, how newestRelease picks the
 * highest release out of an RSS feed, and which failure kind it returns for each kind of bad feed.
 * The feed helper wraps the given items in a channel that also has a title and a self link of its
 * own. That way, channel-level elements are present next to the items in every case, and the
 * expectations show that only item data becomes the release.
 */
#include "app/updater/UpdateFeed.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

QByteArray feed(const QByteArray& items) {
    return "<?xml version=\"1.0\"?><rss version=\"2.0\" "
           "xmlns:up=\"https://updates.example.com/xml/release\" "
           "xmlns:atom=\"http://www.w3.org/2005/Atom\"><channel><title>Updates</title>"
           "<atom:link href=\"https://elsewhere.example.com/\" rel=\"self\"/>" +
           items + "</channel></rss>";
}

// The rows show the rules through their results: 1.10 is above 1.9 and 2 is below 10, so parts are
// compared as numbers; 1.2 equals 1.2.0; "-beta" makes no difference; the empty string equals "0".
// The expected values are -1, 0 and 1.
TEST(UpdateFeedTest, ComparesVersionsNumberByNumber) {
    struct Row {
        const char* left;
        const char* right;
        int expected;
    };
    const Row rows[] = {{"1.10", "1.9", 1}, {"1.2", "1.2.0", 0},        {"0.1.0", "0.1.1", -1},
                        {"2", "10", -1},    {"1.2.3-beta", "1.2.3", 0}, {"", "0", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.left) + " vs " + row.right);
        EXPECT_EQ(UpdateFeed::compareVersions(QString::fromLatin1(row.left), QString::fromLatin1(row.right)),
                  row.expected);
    }
}

// The second item comes later but wins. Its version is read from the enclosure's
// shortVersionString, "1.10", not from "110", and the spaces around its link are trimmed.
TEST(UpdateFeedTest, TakesTheHighestVersionWhateverItsPlace) {
    const auto release =
        UpdateFeed::newestRelease(feed("<item><title>1.2</title><up:version>1.2</"
                                       "up:version><link>https://dl.example.com/1.2</link></item>"
                                       "<item><title>1.10</title><link> https://dl.example.com/1.10 </link>"
                                       "<enclosure url=\"https://dl.example.com/x.tar\" "
                                       "up:shortVersionString=\"1.10\" up:version=\"110\"/>"
                                       "</item>"));
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, QStringLiteral("1.10"));
    EXPECT_EQ(release->downloadPage, QUrl(QStringLiteral("https://dl.example.com/1.10")));
}

TEST(UpdateFeedTest, RefusesBrokenFeedsAndInsecurePages) {
    struct Row {
        const char* what;
        QByteArray xml;
        UpdateFeed::Failure failure;
    };
    // An item with a version but no link, an http link or a link without a host all give
    // insecurePage; an item with no version at all gives noRelease.
    const Row rows[] = {
        {"broken xml", "<rss><channel><item><up:version>2", UpdateFeed::Failure::unreadable},
        {"not xml", "404 page not found", UpdateFeed::Failure::unreadable},
        {"no items", feed(""), UpdateFeed::Failure::noRelease},
        {"no version", feed("<item><link>https://dl.example.com/</link></item>"),
         UpdateFeed::Failure::noRelease},
        {"http link", feed("<item><up:version>9</up:version><link>http://dl.example.com/</link></item>"),
         UpdateFeed::Failure::insecurePage},
        {"link without host", feed("<item><up:version>9</up:version><link>https://</link></item>"),
         UpdateFeed::Failure::insecurePage},
        {"no link", feed("<item><up:version>9</up:version></item>"), UpdateFeed::Failure::insecurePage},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto release = UpdateFeed::newestRelease(row.xml);
        ASSERT_FALSE(release);
        EXPECT_EQ(release.error(), row.failure);
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
