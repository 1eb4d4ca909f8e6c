/*
 * Checks which settings program SoundSettingsOpener picks from a list of folders, what arguments
 * it gives for each page, and how it builds its folder list from PATH. Each case empties two
 * temporary folders and writes small shell scripts under chosen names. It then builds an opener
 * over both folders in order and compares the command for the input and output device pages, or
 * std::nullopt when no program counts.
 */
#include "platform/desktop/SoundSettingsOpener.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;

// Writes a script that exits 0. Executable gives the owner rwx; otherwise it gets only read and
// write, so the file exists but cannot run.
void makeProgram(const fs::path& path, bool executable = true) {
    test::writeFile(path, "#!/bin/sh\nexit 0\n");
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

QString text(const fs::path& path) {
    return QString::fromStdString(path.string());
}

TEST(SoundSettingsOpener, FirstProgramFoundWinsWithItsPage) {
    using Page = SoundSettingsOpener::Page;
    using Command = SoundSettingsOpener::Command;
    test::TempDir first("vz-settings-a");
    test::TempDir second("vz-settings-b");
    struct Case {
        const char* name;
        std::vector<std::pair<const test::TempDir*, const char*>> programs;
        std::optional<Command> input;
        std::optional<Command> output;
    };
    const fs::path pavucontrol = second / "pavucontrol";
    const fs::path gnome = first / "gnome-control-center";
    const fs::path kde = first / "systemsettings";
    // The choice follows the program, not the folder: pavucontrol in the second folder beats both
    // desktops' programs in the first. It also opens a different tab per page, 4 for input and 3
    // for output, while GNOME and KDE open one page for both.
    const Case cases[] = {
        {"nothing installed", {}, std::nullopt, std::nullopt},
        {"pavucontrol before the desktops' own settings, in any folder",
         {{&first, "gnome-control-center"}, {&first, "systemsettings"}, {&second, "pavucontrol"}},
         Command{text(pavucontrol), {QStringLiteral("--tab=4")}},
         Command{text(pavucontrol), {QStringLiteral("--tab=3")}}},
        {"GNOME before KDE",
         {{&first, "gnome-control-center"}, {&first, "systemsettings"}},
         Command{text(gnome), {QStringLiteral("sound")}},
         Command{text(gnome), {QStringLiteral("sound")}}},
        {"KDE",
         {{&first, "systemsettings"}},
         Command{text(kde), {QStringLiteral("kcm_pulseaudio")}},
         Command{text(kde), {QStringLiteral("kcm_pulseaudio")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying both folders before each case keeps one case's programs out of the next.
        for (const auto& dir : {&first, &second}) {
            for (const auto& entry : fs::directory_iterator(dir->path())) {
                fs::remove(entry.path());
            }
        }
        for (const auto& [dir, name] : c.programs) {
            makeProgram(*dir / name);
        }
        const SoundSettingsOpener opener({text(first.path()), text(second.path())});
        EXPECT_EQ(opener.command(Page::inputDevices), c.input);
        EXPECT_EQ(opener.command(Page::outputDevices), c.output);
    }
}

TEST(SoundSettingsOpener, OnlyExecutableFilesInAbsoluteFoldersCount) {
    test::TempDir dir("vz-settings");
    makeProgram(dir / "pavucontrol", false);
    fs::create_directories(dir / "gnome-control-center");
    makeProgram(dir / "sub" / "systemsettings");
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    // Every candidate misses: pavucontrol is not executable, gnome-control-center is a directory,
    // and systemsettings runs but lies only under the relative "sub". That folder would resolve
    // from the working directory set above.
    const SoundSettingsOpener opener({text(dir.path()), QStringLiteral("sub")});
    EXPECT_EQ(opener.command(SoundSettingsOpener::Page::inputDevices), std::nullopt);
    EXPECT_FALSE(opener.open(SoundSettingsOpener::Page::inputDevices));
    fs::current_path(previous);
}

TEST(SoundSettingsOpener, StandardFoldersComeFromPathWithoutRelativeEntries) {
    // The relative "bin", "." and the empty entry drop out, "/usr/bin/" loses its slash, and
    // "/usr/local/bin" and "/bin" follow, with "/usr/bin" listed once.
    test::ScopedEnvironmentVariable path("PATH", std::string("/opt/tools/bin:bin:.::/usr/bin/"));
    const std::vector<QString> expected = {QStringLiteral("/opt/tools/bin"), QStringLiteral("/usr/bin"),
                                           QStringLiteral("/usr/local/bin"), QStringLiteral("/bin")};
    EXPECT_EQ(SoundSettingsOpener::standardSearchDirectories(), expected);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
