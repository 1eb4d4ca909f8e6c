// Writes screenshots of the interface for people to look at: one page per language and
// appearance, into the folder given as the only argument.

#include "ScreenGallery.h"

#include "core/text/AppLanguage.h"
#include "ui/theme/AnimationClock.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

void settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    // Fixed time zone and animation clock: the same pictures on every run.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    QApplication app(argc, argv);
    vz::AnimationClock::setSource([] { return 0.35; });
    vz::Theme::instance().installApplicationStyle();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    int written = 0;
    for (const auto scheme : {vz::AppAppearanceScheme::light, vz::AppAppearanceScheme::dark}) {
        vz::Theme::instance().setAppearance(scheme, false);
        for (const auto language : vz::kAllAppLanguages) {
            std::unique_ptr<QWidget> gallery(vz::screens::buildGallery(language));
            gallery->resize(1180, 960);
            gallery->show();
            // Lets hover and press springs reach their ends.
            settle(450);
            const QString name =
                QStringLiteral("%1/controls-%2-%3.png")
                    .arg(folder,
                         QString::fromLatin1(vz::rawValue(language).data(),
                                             static_cast<int>(vz::rawValue(language).size())),
                         QString::fromLatin1(vz::rawValue(scheme).data(),
                                             static_cast<int>(vz::rawValue(scheme).size())));
            if (!gallery->grab().save(name)) {
                std::fprintf(stderr, "cannot write %s\n", name.toLocal8Bit().constData());
                return 1;
            }
            std::printf("%s\n", name.toLocal8Bit().constData());
            ++written;
        }
    }
    return written == 6 ? 0 : 1;
}
