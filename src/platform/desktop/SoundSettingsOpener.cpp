#include "platform/desktop/SoundSettingsOpener.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace vz {

SoundSettingsOpener::SoundSettingsOpener(std::vector<QString> searchDirectories)
    : m_searchDirectories(std::move(searchDirectories)) {}

SoundSettingsOpener::SoundSettingsOpener() : SoundSettingsOpener(standardSearchDirectories()) {}

std::vector<QString> SoundSettingsOpener::standardSearchDirectories() {
    std::vector<QString> directories;
    const auto add = [&](const QString& directory) {
        // A relative entry of $PATH would depend on our working folder: never used.
        if (!QDir::isAbsolutePath(directory)) {
            return;
        }
        const QString clean = QDir::cleanPath(directory);
        if (std::find(directories.begin(), directories.end(), clean) == directories.end()) {
            directories.push_back(clean);
        }
    };
    const QString path = QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH"));
    for (const QString& entry : path.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        add(entry);
    }
    for (const char* fallback : {"/usr/local/bin", "/usr/bin", "/bin"}) {
        add(QString::fromLatin1(fallback));
    }
    return directories;
}

std::optional<QString> SoundSettingsOpener::findProgram(const QString& name) const {
    for (const QString& directory : m_searchDirectories) {
        if (!QDir::isAbsolutePath(directory)) {
            continue;
        }
        const QFileInfo candidate(QDir(directory).filePath(name));
        if (candidate.isFile() && candidate.isExecutable()) {
            return candidate.absoluteFilePath();
        }
    }
    return std::nullopt;
}

std::optional<SoundSettingsOpener::Command> SoundSettingsOpener::command(Page page) const {
    if (auto program = findProgram(QStringLiteral("pavucontrol"))) {
        const int tab =
            page == Page::inputDevices ? kPavucontrolInputDevicesTab : kPavucontrolOutputDevicesTab;
        return Command{*program, {QStringLiteral("--tab=%1").arg(tab)}};
    }
    if (auto program = findProgram(QStringLiteral("gnome-control-center"))) {
        return Command{*program, {QStringLiteral("sound")}};
    }
    if (auto program = findProgram(QStringLiteral("systemsettings"))) {
        return Command{*program, {QStringLiteral("kcm_pulseaudio")}};
    }
    return std::nullopt;
}

bool SoundSettingsOpener::open(Page page) const {
    const auto found = command(page);
    return found && QProcess::startDetached(found->program, found->arguments);
}

} // namespace vz
