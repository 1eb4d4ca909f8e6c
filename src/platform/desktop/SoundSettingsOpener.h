#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vz {

// Opens the desktop's sound settings on the page where a recording access is fixed. The first
// program found wins: pavucontrol (on its input- or output-devices tab), GNOME's control centre
// on its sound panel, KDE's system settings on its PulseAudio module. Programs are looked up by
// absolute path in a fixed list of folders and started detached, without a shell.
class SoundSettingsOpener {
public:
    enum class Page {
        inputDevices,
        outputDevices,
    };

    struct Command {
        QString program; // absolute path
        QStringList arguments;

        bool operator==(const Command&) const = default;
    };

    // pavucontrol 5.0 numbers its tabs from 1: playback, recording, output devices, input
    // devices, configuration.
    static constexpr int kPavucontrolOutputDevicesTab = 3;
    static constexpr int kPavucontrolInputDevicesTab = 4;

    // Looks in `searchDirectories`, in order; only absolute folders count.
    explicit SoundSettingsOpener(std::vector<QString> searchDirectories);
    // The absolute folders of $PATH, then /usr/local/bin, /usr/bin and /bin.
    SoundSettingsOpener();

    static std::vector<QString> standardSearchDirectories();

    // The command that opens `page`; nullopt when none of the programs exists.
    std::optional<Command> command(Page page) const;
    // Starts that command; false when there is none or it could not be started.
    bool open(Page page) const;

private:
    std::optional<QString> findProgram(const QString& name) const;

    std::vector<QString> m_searchDirectories;
};

} // namespace vz
