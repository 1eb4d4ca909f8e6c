/*
 * Checks the symbol set. The names from Symbol::names() must equal the wanted list, compared
 * without regard to order, and an unknown name must give a null pixmap. Every symbol, drawn at 16
 * and 20 logical pixels and at ratios 1 and 2, must have the right pixel size, carry enough ink,
 * use only the tint wherever it is mostly opaque, and leave the top-left corner transparent.
 */
#include "support/GuiApp.h"
#include "ui/theme/Symbol.h"

#include <QImage>
#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(Symbol, EveryViewSymbolIsThere) {
    test::guiApp();
    const QStringList wanted = {"app",
                                "arrow.clockwise",
                                "arrow.down.circle",
                                "arrow.down.circle.fill",
                                "arrow.triangle.2.circlepath",
                                "arrow.up.forward",
                                "arrow.up.forward.square",
                                "calendar",
                                "checklist.checked",
                                "checkmark",
                                "checkmark.circle",
                                "checkmark.circle.fill",
                                "chevron.down",
                                "circle",
                                "cpu",
                                "desktopcomputer",
                                "exclamationmark.triangle",
                                "exclamationmark.triangle.fill",
                                "folder",
                                "gearshape",
                                "lock.shield",
                                "magnifyingglass",
                                "mic",
                                "pause.fill",
                                "pencil",
                                "play.fill",
                                "plus",
                                "rectangle.on.rectangle",
                                "sidebar.left",
                                "sidebar.right",
                                "sparkle",
                                "sparkles",
                                "speaker.wave.2",
                                "terminal",
                                "text.alignleft",
                                "text.bubble",
                                "trash",
                                "waveform",
                                "xmark",
                                "xmark.circle.fill"};
    QStringList names = Symbol::names();
    QStringList sorted = wanted;
    names.sort();
    sorted.sort();
    // Sorting both lists makes the comparison independent of order, and joining them into strings
    // makes a failure print both lists in full.
    EXPECT_EQ(names.join(' ').toStdString(), sorted.join(' ').toStdString());
    EXPECT_TRUE(Symbol::pixmap(QStringLiteral("no.such.symbol"), 16, Qt::red).isNull());
}

TEST(Symbol, RendersInItsTintAtEachSizeAndRatio) {
    test::guiApp();
    const QColor tint(200, 90, 40);
    for (const QString& name : Symbol::names()) {
        for (const int size : {16, 20}) {
            for (const double ratio : {1.0, 2.0}) {
                SCOPED_TRACE((name + QStringLiteral(" %1@%2").arg(size).arg(ratio)).toStdString());
                const QPixmap pixmap = Symbol::pixmap(name, size, tint, ratio);
                // QSize times a double scales both sides, so size 20 at ratio 2 expects a 40 by 40
                // pixmap that carries device pixel ratio 2.
                ASSERT_EQ(pixmap.size(), QSize(size, size) * ratio);
                EXPECT_EQ(pixmap.devicePixelRatio(), ratio);
                // ARGB32 is unpremultiplied, so pixelColor gives the tint's own RGB even where
                // alpha is partial.
                const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
                int inked = 0;
                bool foreign = false;
                for (int y = 0; y < image.height(); ++y) {
                    for (int x = 0; x < image.width(); ++x) {
                        QColor pixel = image.pixelColor(x, y);
                        // Pixels above alpha 64 count as ink; a 16-pixel symbol at ratio 2 needs
                        // more than 16 * 2 / 2 = 16 of them.
                        inked += pixel.alpha() > 64 ? 1 : 0;
                        // Only pixels above alpha 128 are colour-checked. Alpha is forced to 255
                        // so that the comparison with the opaque tint looks at RGB alone, within a
                        // tolerance of 4.
                        if (pixel.alpha() > 128) {
                            // Edges keep the tint's colour too (unpremultiplied).
                            pixel.setAlpha(255);
                            foreign = foreign || !test::near(pixel, tint, 4);
                        }
                    }
                }
                EXPECT_GT(inked, size * ratio / 2) << "too little ink";
                EXPECT_FALSE(foreign);
                // The corner pixel must be fully transparent, so no symbol fills its square right
                // up to the corner.
                EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
            }
        }
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
