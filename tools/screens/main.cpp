// Writes screenshots of the interface for people to look at: one page per language and
// appearance, into the folder given as the first argument. Further arguments name the only
// pages to draw (e.g. "controls"); without them every page is drawn.

#include "ScreenGallery.h"
#include "ScreenPages.h"

#include "core/text/AppLanguage.h"
#include "ui/shell/AccessibleInterfaces.h"
#include "ui/shell/QtTranslations.h"
#include "ui/theme/AnimationClock.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <memory>
#include <vector>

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
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder> [page ...]\n", argv[0]);
        return 2;
    }
    // Fixed time zone and animation clock: the same pictures on every run.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    QApplication app(argc, argv);
    vz::AccessibleInterfaces::install();
    vz::AnimationClock::setSource([] { return 0.35; });
    vz::Theme::instance().installApplicationStyle();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    // The controls gallery first, then every registered page in name order.
    std::vector<vz::screens::ScreenPage> pages{
        {QStringLiteral("controls"), QSize(1180, 960),
         [](vz::AppLanguage language) { return vz::screens::buildGallery(language); }}};
    auto registered = vz::screens::screenPages();
    std::stable_sort(registered.begin(), registered.end(),
                     [](const auto& a, const auto& b) { return a.name < b.name; });
    pages.insert(pages.end(), registered.begin(), registered.end());
    if (argc > 2) {
        QStringList wanted;
        for (int index = 2; index < argc; ++index) {
            wanted.append(QString::fromLocal8Bit(argv[index]));
        }
        std::erase_if(pages, [&](const auto& page) { return !wanted.contains(page.name); });
        if (pages.size() != static_cast<std::size_t>(wanted.size())) {
            std::fprintf(stderr, "unknown page among the names given\n");
            return 2;
        }
    }
    std::size_t written = 0;
    for (const auto scheme : {vz::AppAppearanceScheme::light, vz::AppAppearanceScheme::dark}) {
        vz::Theme::instance().setAppearance(scheme, false);
        for (const auto language : vz::kAllAppLanguages) {
            // Qt's own texts in the page's language, as the program has them.
            vz::QtTranslations::install(language);
            for (const auto& page : pages) {
                std::unique_ptr<QWidget> widget(page.build(language));
                widget->resize(page.size);
                widget->show();
                // Lets hover and press springs and opening animations reach their ends.
                settle(page.settleMilliseconds);
                const QString name =
                    QStringLiteral("%1/%2-%3-%4.png")
                        .arg(folder, page.name,
                             QString::fromLatin1(vz::rawValue(language).data(),
                                                 static_cast<int>(vz::rawValue(language).size())),
                             QString::fromLatin1(vz::rawValue(scheme).data(),
                                                 static_cast<int>(vz::rawValue(scheme).size())));
                if (!widget->grab().save(name)) {
                    std::fprintf(stderr, "cannot write %s\n", name.toLocal8Bit().constData());
                    return 1;
                }
                std::printf("%s\n", name.toLocal8Bit().constData());
                ++written;
            }
        }
    }
    return written == pages.size() * 6 ? 0 : 1;
}
