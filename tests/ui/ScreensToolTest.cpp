/*
 * Runs the built screens tool off-screen into a temporary folder, then checks it wrote one picture
 * per language and colour scheme, each showing enough distinct colours that something was really
 * drawn.
 */
#include "support/GuiApp.h"
#include "support/TempDir.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

#include <cstdlib>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(ScreensTool, WritesAPageForEveryLanguageAndAppearance) {
    test::guiApp();
    test::TempDir folder;
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the tool paint with no display server.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QStringLiteral(VZ_TEST_BINARY_DIR "/../tools/screens/vz_screens"),
               {QString::fromStdString(folder.path().string()), QStringLiteral("controls")});
    // Two minutes at most; a tool that hangs fails here before its exit code is read.
    ASSERT_TRUE(tool.waitForFinished(120000));
    ASSERT_EQ(tool.exitCode(), 0);
    const QStringList pages =
        QDir(QString::fromStdString(folder.path().string())).entryList({"*.png"}, QDir::Files);
    // Three languages × two schemes give six pages; any extra png in the folder breaks this count.
    EXPECT_EQ(pages.size(), 6);
    for (const char* language : {"en", "pt-BR", "es"}) {
        for (const char* scheme : {"light", "dark"}) {
            const QString name =
                QStringLiteral("controls-%1-%2.png").arg(QLatin1String(language), QLatin1String(scheme));
            SCOPED_TRACE(name.toStdString());
            const QImage image(QString::fromStdString(folder.path().string()) + QLatin1Char('/') + name);
            ASSERT_FALSE(image.isNull());
            QSet<QRgb> colours;
            // Sampling every seventh pixel on both axes keeps this cheap, so a 700×700 page gives
            // 100×100 samples; over 200 colours rules out a blank or flat fill.
            for (int y = 0; y < image.height(); y += 7) {
                for (int x = 0; x < image.width(); x += 7) {
                    colours.insert(image.pixel(x, y));
                }
            }
            EXPECT_GT(colours.size(), 200);
        }
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
