/*
 * Checks the look that GlassButtonStyle and SquareIconButtonStyle compute for each button state
 * (foreground, fill, stroke, opacity, scale and shadow), then that the real widgets paint that
 * look. The expected colours are built from the same theme tokens and opacity factors, so each
 * case checks which token and factor a state picks rather than literal RGB values. ButtonState is
 * filled positionally, and the disabled cases show the order: enabled, hovered, pressed, reduce
 * motion, then scheme. An empty {} gives opacity 1, so it counts as an enabled rest state. The
 * fixture resets the light scheme before and after each test so no test leaks its appearance into
 * the next.
 */
#include "core/theme/AppTheme.h"
#include "support/GuiApp.h"
#include "ui/controls/GlassButton.h"
#include "ui/controls/GlassPanel.h"
#include "ui/controls/SquareIconButton.h"

#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using Scheme = AppAppearanceScheme;

// Resolves the token for the scheme, multiplies its opacity by the factor and converts the result
// to a QColor, the form that ButtonLook fields are compared in.
QColor token(const AppThemeToken& t, Scheme scheme, double opacity = 1) {
    return Theme::toQColor(t.resolved(scheme).withOpacity(opacity));
}

class ButtonLookTest : public ::testing::Test {
protected:
    // A QApplication must exist before any widget or theme call, and the light scheme must be
    // pinned because most cases resolve their tokens with Scheme::light.
    void SetUp() override {
        test::guiApp();
        Theme::instance().setAppearance(Scheme::light, false);
    }
    void TearDown() override { Theme::instance().setAppearance(Scheme::light, false); }
};

TEST_F(ButtonLookTest, DisabledGlassButtonIsMutedWhateverItsProminence) {
    for (const auto prominence :
         {GlassButtonStyle::Prominence::primary, GlassButtonStyle::Prominence::secondary}) {
        for (const auto scheme : {Scheme::light, Scheme::dark}) {
            for (const bool hovered : {false, true}) {
                // Packs the three loop values into one number, prominence*4 + scheme*2 + hovered,
                // so that a failure names its combination.
                SCOPED_TRACE(static_cast<int>(prominence) * 4 + static_cast<int>(scheme) * 2 + hovered);
                const GlassButtonStyle style{AppTheme::accent, prominence};
                const ButtonLook look = style.look({false, hovered, false, false, scheme});
                EXPECT_EQ(look.foreground, token(AppTheme::textMuted, scheme));
                EXPECT_EQ(look.background, token(AppTheme::controlFill, scheme, 0.65));
                EXPECT_EQ(look.stroke, token(AppTheme::strokeLight, scheme, 0.35));
                EXPECT_EQ(look.opacity, 0.5);
                EXPECT_EQ(look.shadowRadius, 0);
                // Hovering still enlarges a disabled button, but every other field stays at the
                // muted look, whichever prominence is used.
                EXPECT_EQ(look.scale, hovered ? 1.012 : 1.0);
            }
        }
    }
}

TEST_F(ButtonLookTest, GlassButtonStates) {
    const GlassButtonStyle primary{AppTheme::accent, GlassButtonStyle::Prominence::primary};
    const GlassButtonStyle secondary{AppTheme::accent, GlassButtonStyle::Prominence::secondary};
    // strokeFactor multiplies the opacity of strokeLight. Stroke and shadow follow hover:
    // "secondary pressed" is not hovered, so it keeps factor 1 and radius 0. Scale follows press
    // first (0.972), then hover (1.012). Reduce motion pins scale at 1 and leaves the colours
    // unchanged.
    const struct {
        const char* name;
        GlassButtonStyle style;
        ButtonState state;
        QColor background;
        double scale;
        double shadowRadius;
        double strokeFactor;
    } cases[] = {
        {"primary rest", primary, {}, token(AppTheme::accent, Scheme::light, 0.94), 1, 0, 1},
        {"primary pressed",
         primary,
         {true, true, true},
         token(AppTheme::accent, Scheme::light, 0.78),
         0.972,
         8,
         1.35},
        {"secondary hovered",
         secondary,
         {true, true},
         token(AppTheme::accent, Scheme::light, 0.13),
         1.012,
         8,
         1.35},
        {"secondary pressed",
         secondary,
         {true, false, true},
         token(AppTheme::accent, Scheme::light, 0.20),
         0.972,
         0,
         1},
        {"reduce motion pressed",
         primary,
         {true, true, true, true},
         token(AppTheme::accent, Scheme::light, 0.78),
         1,
         8,
         1.35},
        {"reduce motion hovered",
         secondary,
         {true, true, false, true},
         token(AppTheme::accent, Scheme::light, 0.13),
         1,
         8,
         1.35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ButtonLook look = c.style.look(c.state);
        EXPECT_EQ(look.background, c.background);
        EXPECT_EQ(look.scale, c.scale);
        EXPECT_EQ(look.shadowRadius, c.shadowRadius);
        EXPECT_EQ(look.stroke, token(AppTheme::strokeLight, Scheme::light, c.strokeFactor));
        EXPECT_EQ(look.opacity, 1);
        EXPECT_EQ(look.shadowOffset, QPointF(0, 4));
    }
    // A primary button carries white text and a stronger accent shadow (0.16). A secondary one
    // uses accent text and a fainter shadow (0.10).
    EXPECT_EQ(primary.look({}).foreground, QColor(Qt::white));
    EXPECT_EQ(secondary.look({}).foreground, token(AppTheme::accent, Scheme::light));
    EXPECT_EQ(primary.look({}).shadowColor, token(AppTheme::accent, Scheme::light, 0.16));
    EXPECT_EQ(secondary.look({}).shadowColor, token(AppTheme::accent, Scheme::light, 0.10));
}

// fill multiplies the opacity of controlFill. A disabled button drops fill and opacity to 0.55 but
// keeps the hover scale. Reduce motion with a press but no hover falls back to the rest look
// exactly.
TEST_F(ButtonLookTest, SquareIconButtonStates) {
    const struct {
        const char* name;
        ButtonState state;
        QColor foreground;
        double fill;
        const AppThemeToken* stroke;
        double opacity;
        double scale;
    } cases[] = {
        {"rest", {}, token(AppTheme::textSecondary, Scheme::light), 1.0, &AppTheme::strokeSubtle, 1, 1},
        {"hovered",
         {true, true},
         token(AppTheme::textPrimary, Scheme::light),
         1.22,
         &AppTheme::strokeLight,
         1,
         1.018},
        {"pressed",
         {true, true, true},
         token(AppTheme::textPrimary, Scheme::light),
         1.22,
         &AppTheme::strokeLight,
         1,
         0.94},
        {"disabled hovered",
         {false, true},
         token(AppTheme::textMuted, Scheme::light),
         0.55,
         &AppTheme::strokeSubtle,
         0.55,
         1.018},
        {"reduce motion pressed",
         {true, false, true, true},
         token(AppTheme::textSecondary, Scheme::light),
         1.0,
         &AppTheme::strokeSubtle,
         1,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ButtonLook look = SquareIconButtonStyle::look(c.state);
        EXPECT_EQ(look.foreground, c.foreground);
        EXPECT_EQ(look.background, token(AppTheme::controlFill, Scheme::light, c.fill));
        EXPECT_EQ(look.stroke, token(*c.stroke, Scheme::light));
        EXPECT_EQ(look.opacity, c.opacity);
        EXPECT_EQ(look.scale, c.scale);
        EXPECT_EQ(look.shadowRadius, 0);
    }
}

TEST_F(ButtonLookTest, HoverSurvivesDisablingUntilEnabledAgain) {
    GlassButton button(QStringLiteral("Record"), {AppTheme::accent, GlassButtonStyle::Prominence::primary});
    button.resize(120, 40);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(&button, &enter);
    ASSERT_TRUE(button.isHovered());
    button.setEnabled(false);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    // The Leave event arrives while the button is disabled and does not clear the hover flag, so
    // the look keeps the hover scale 1.012 but not the enabled shadow.
    EXPECT_TRUE(button.isHovered());
    EXPECT_EQ(button.look().scale, 1.012);
    EXPECT_EQ(button.look().shadowRadius, 0);
    // Enabled again away from the pointer, the flag follows the pointer.
    button.setEnabled(true);
    EXPECT_FALSE(button.isHovered());
}

// The pixel at (x, y), or a few points in from the left edge halfway down, on a transparent
// canvas, premultiplied (faint colours keep their precision that way).
QColor bodyPixel(QWidget& widget, int x, int y = -1) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Empty render flags draw neither the parent's background nor any children, so on the
    // transparent canvas every bit of alpha comes from the widget's own painting.
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return QColor::fromRgba(image.pixel(x, y < 0 ? widget.height() / 2 : y));
}

// The canvas is premultiplied, so the expected straight colour is premultiplied too before the two
// are compared.
QColor premultiplied(const QColor& colour) {
    return QColor::fromRgba(qPremultiply(colour.rgba()));
}

TEST_F(ButtonLookTest, PaintersDrawTheirLook) {
    for (const auto scheme : {Scheme::light, Scheme::dark}) {
        Theme::instance().setAppearance(scheme, true);
        SCOPED_TRACE(static_cast<int>(scheme));
        GlassButton glass(QStringLiteral("Go"), {AppTheme::accent, GlassButtonStyle::Prominence::primary});
        glass.resize(140, 40);
        for (const bool enabled : {true, false}) {
            glass.setEnabled(enabled);
            QColor expected = glass.look().background;
            // The painter applies the look's opacity to the fill, so the expected alpha is the
            // background alpha times the opacity; a disabled button's 0.5 halves it.
            expected.setAlphaF(expected.alphaF() * glass.look().opacity);
            // Picks a point 3 px in from the body's left edge at mid height, inside the fill and
            // away from the label's text.
            const QPointF inside = glass.bodyRect().center() - QPointF(glass.bodyRect().width() / 2 - 3, 0);
            EXPECT_TRUE(test::near(bodyPixel(glass, inside.toPoint().x(), inside.toPoint().y()),
                                   premultiplied(expected)));
        }
        SquareIconButton square(QStringLiteral("plus"), QStringLiteral("Add"));
        QColor squareExpected = square.look().background;
        // Samples x = 4 at half height, just inside the square's fill.
        EXPECT_TRUE(test::near(bodyPixel(square, 4), premultiplied(squareExpected)));

        GlassPanel panel;
        panel.resize(panel.sizeForPanel({300, 100}));
        // Samples 30 px in from the left contents margin at mid height, a point well inside the
        // glass body.
        const QColor panelPixel = bodyPixel(panel, panel.contentsMargins().left() + 30);
        // The shadow falls only around the glass, never under it.
        EXPECT_TRUE(test::near(panelPixel, premultiplied(token(AppTheme::panel, scheme)), 2))
            << panelPixel.name(QColor::HexArgb).toStdString();
        // Samples 6 px below the body at its horizontal centre, where the drop shadow must leave
        // some alpha.
        const QRectF body = panel.panelRect();
        EXPECT_GT(bodyPixel(panel, static_cast<int>(body.center().x()), static_cast<int>(body.bottom()) + 6)
                      .alpha(),
                  0);
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
