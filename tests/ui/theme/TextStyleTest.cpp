/*
 * Pins the text-style fonts, the digit fallback and the shadow cache. With the desktop font set to
 * 11 points, each TextStyle maps to a fixed point size and weight in the desktop family, and an
 * explicit weight overrides the style's weight. digitFont returns a font unchanged when its digits
 * are even in width and otherwise uses DejaVu Sans at the same size. ShadowCache blurs once per
 * key, and both colour and device pixel ratio are part of the key.
 */
#include "support/GuiApp.h"
#include "ui/theme/ShadowCache.h"
#include "ui/theme/TextStyle.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(TextStyle, StepsFromTheDesktopFont) {
    test::guiApp();
    QFont desktop = QGuiApplication::font();
    // The expected sizes are measured against this 11-point base: body matches it, title2 is 4
    // points above it, and caption is 3 below.
    desktop.setPointSizeF(11);
    QGuiApplication::setFont(desktop);
    const struct {
        TextStyle style;
        double size;
        QFont::Weight weight;
    } cases[] = {
        {TextStyle::title2, 15, QFont::Normal},     {TextStyle::title3, 13, QFont::Normal},
        {TextStyle::headline, 11, QFont::DemiBold}, {TextStyle::body, 11, QFont::Normal},
        {TextStyle::callout, 10, QFont::Normal},    {TextStyle::caption, 8, QFont::Normal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        const QFont font = textStyleFont(c.style);
        EXPECT_EQ(font.pointSizeF(), c.size);
        EXPECT_EQ(font.weight(), c.weight);
        EXPECT_EQ(font.family(), desktop.family());
    }
    EXPECT_EQ(textStyleFont(TextStyle::callout, QFont::Medium).weight(), QFont::Medium);
}

TEST(TextStyle, DigitsFallBackToDejaVuSansOnlyWhenUneven) {
    test::guiApp();
    QFont dejaVu(QStringLiteral("DejaVu Sans"), 12);
    // DejaVu Sans is the fallback, so it must have even digits itself, and digitFont returns it
    // unchanged.
    ASSERT_TRUE(hasUniformDigits(dejaVu));
    EXPECT_EQ(digitFont(dejaVu), dejaVu);
    // A font whose digits differ in width, made from the first such family installed.
    for (const QString& family : QFontDatabase::families()) {
        QFont candidate(family, 12);
        // Uses the first installed family with uneven digits; QFontInfo checks the family that
        // actually resolves, not just the one requested.
        if (!hasUniformDigits(candidate)) {
            const QFont digits = digitFont(candidate);
            EXPECT_EQ(QFontInfo(digits).family(), QStringLiteral("DejaVu Sans"));
            EXPECT_EQ(digits.pointSizeF(), candidate.pointSizeF());
            return;
        }
    }
    // Reached only when no installed family has uneven digits.
    GTEST_SKIP() << "every installed font has even digits";
}

TEST(ShadowCache, BlursOncePerShapeColourAndRatio) {
    test::guiApp();
    ShadowCache::clear();
    const ShadowCache::Key key{
        ShadowCache::Shape::roundedRect, QSizeF(100, 40), 9, 8, QColor(200, 100, 50, 40), 1};
    const QPixmap first = ShadowCache::pixmap(key);
    // The same key returns a pixmap with the same cacheKey, so the second call does not blur again
    // and the cache holds one entry.
    EXPECT_EQ(first.cacheKey(), ShadowCache::pixmap(key).cacheKey());
    EXPECT_EQ(ShadowCache::size(), 1);
    const double reach = ShadowCache::margin(8);
    // The shadow grows by the blur margin m on every side, with m truncated to int, giving (100 +
    // 2m) by (40 + 2m).
    EXPECT_EQ(first.size(), QSize(100 + 2 * static_cast<int>(reach), 40 + 2 * static_cast<int>(reach)));

    ShadowCache::Key sharp = key;
    sharp.devicePixelRatio = 2;
    const QPixmap doubled = ShadowCache::pixmap(sharp);
    EXPECT_EQ(doubled.size(), first.size() * 2);
    EXPECT_EQ(doubled.devicePixelRatio(), 2);
    ShadowCache::Key other = key;
    other.color = QColor(0, 0, 0, 40);
    ShadowCache::pixmap(other);
    // Ratio 2 and a different colour each add an entry, for 3 in all.
    EXPECT_EQ(ShadowCache::size(), 3);

    // Soft: strongest in the middle, fading to nothing at the edge of its reach.
    const QImage image = first.toImage();
    EXPECT_GT(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 30);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    // A point 4 pixels inside the margin must be fainter than the centre.
    EXPECT_LT(qAlpha(image.pixel(static_cast<int>(reach) - 4, image.height() / 2)),
              qAlpha(image.pixel(image.width() / 2, image.height() / 2)));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
