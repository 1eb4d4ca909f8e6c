/*
 * Tests LoginItem: how entryStartsAtLogin judges autostart entry text, how execArgument quotes a
 * program path for the Exec line, and how registerItem and unregisterItem create and remove the
 * entry file. The file tests run in a TempDir. The last test checks that standardAutostartFolder
 * follows XDG_CONFIG_HOME. The static parsing and quoting are checked with case tables, each under
 * SCOPED_TRACE so a failure names its row.
 */
#include "platform/desktop/LoginItem.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::TempDir;

// As the table shows, an entry starts at login only with a [Desktop Entry] group holding
// Type=Application. Hidden=true or X-GNOME-Autostart-enabled=false turns it off, but only inside
// that group. Spaces around "=" are allowed. A line without "=", an unclosed header, or empty text
// all give false.
TEST(LoginItemTest, EntryTextDecidesWhetherTheProgramStartsAtLogin) {
    const struct {
        const char* name;
        const char* contents;
        bool starts;
    } cases[] = {
        {"ours", "[Desktop Entry]\nType=Application\nExec=/usr/bin/vz\n", true},
        {"hidden", "[Desktop Entry]\nType=Application\nHidden=true\n", false},
        {"hidden false", "[Desktop Entry]\nType=Application\nHidden=false\n", true},
        {"gnome off", "[Desktop Entry]\nType=Application\nX-GNOME-Autostart-enabled=false\n", false},
        {"gnome on", "[Desktop Entry]\nType=Application\nX-GNOME-Autostart-enabled=true\n", true},
        {"spaces around", "[Desktop Entry]\nType = Application\nHidden = true\n", false},
        {"comments and blanks", "# made by hand\n\n[Desktop Entry]\nType=Application\n", true},
        {"off in another group only", "[Desktop Entry]\nType=Application\n[Desktop Action x]\nHidden=true\n",
         true},
        {"no entry group", "[Other]\nType=Application\n", false},
        {"no type", "[Desktop Entry]\nExec=/usr/bin/vz\n", false},
        {"broken line", "[Desktop Entry]\nType=Application\nnonsense\n", false},
        {"broken header", "[Desktop Entry\nType=Application\n", false},
        {"empty", "", false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(LoginItem::entryStartsAtLogin(item.contents), item.starts);
    }
}

// A plain path is left bare, and "%" is doubled without quoting. A space, quote, dollar or
// backslash wraps the path in double quotes. In the text a quote or dollar gains two backslashes
// and a backslash becomes four, as the literals show once their C++ escaping is removed.
TEST(LoginItemTest, ExecLineQuotesAndEscapesThePath) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/vuzadadoze", "/usr/bin/vuzadadoze"},
        {"/opt/Parlo Radoz/vz", "\"/opt/Parlo Radoz/vz\""},
        {"/opt/100%/vz", "/opt/100%%/vz"},
        {"/opt/a\"b/vz", "\"/opt/a\\\\\"b/vz\""},
        {"/opt/$HOME/vz", "\"/opt/\\\\$HOME/vz\""},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.path);
        EXPECT_EQ(LoginItem::execArgument(item.path), item.exec);
    }
    // Round trip: the entry generated for a path with a space must itself parse as starting at
    // login.
    EXPECT_TRUE(LoginItem::entryStartsAtLogin(LoginItem::entryContents("/opt/Parlo Radoz/vz")));
}

TEST(LoginItemTest, RegisterWritesTheEntryAndUnregisterRemovesIt) {
    TempDir dir("vz-login-item");
    // The config/autostart folder does not exist yet, so registerItem has to create it.
    const LoginItem item(dir / "config/autostart", "/usr/bin/vuzadadoze");
    EXPECT_FALSE(item.isEnabled());
    ASSERT_TRUE(item.registerItem());
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(test::readFile(item.entryPath()), LoginItem::entryContents("/usr/bin/vuzadadoze"));
    // Nothing but the entry is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(item.autostartFolder()),
                            std::filesystem::directory_iterator()),
              1);
    ASSERT_TRUE(item.unregisterItem());
    EXPECT_FALSE(std::filesystem::exists(item.entryPath()));
    EXPECT_FALSE(item.isEnabled());
    // Removing what is not there is no failure.
    EXPECT_TRUE(item.unregisterItem());
}

// The autostart path is an ordinary file. Registering fails with an error naming that path and
// leaves its contents alone, while unregistering still reports success because there is no entry
// to remove.
TEST(LoginItemTest, AnAutostartFolderThatIsAFileFailsWithoutTouchingIt) {
    TempDir dir("vz-login-item");
    test::writeFile(dir / "autostart", "not a folder");
    const LoginItem item(dir / "autostart", "/usr/bin/vuzadadoze");
    const auto registered = item.registerItem();
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.error().path(), dir / "autostart");
    EXPECT_EQ(test::readFile(dir / "autostart"), "not a folder");
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(item.unregisterItem());
}

TEST(LoginItemTest, TheStandardFolderFollowsAnAbsoluteConfigHome) {
    // The variable is saved and put back at the end so later tests see the environment unchanged.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/vz-config", 1);
    EXPECT_EQ(LoginItem::standardAutostartFolder(), std::filesystem::path("/tmp/vz-config/autostart"));
    // A relative value is ignored, as the base directory rules say.
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    // A relative value falls back to a .config folder. Only the last two path parts are checked
    // because the home directory above them varies.
    EXPECT_EQ(LoginItem::standardAutostartFolder().filename(), "autostart");
    EXPECT_EQ(LoginItem::standardAutostartFolder().parent_path().filename(), ".config");
    if (old != nullptr) {
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
