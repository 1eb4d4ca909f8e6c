/*
 * Checks the permission card that tells the user how to allow the microphone or system-audio
 * capture, and the slot that shows that card inside the app's window. Each test builds a
 * PermissionOverlayView from a host, a settings panel, a close action and sometimes a language. It
 * finds the card's children by object name through child() and checks their texts, geometry and
 * colours, or that the done button runs the close action. The fixture sets the shared Theme to
 * light before and after every test, so a test that switches the appearance cannot change the
 * colours another test sees.
 */
#include "support/GuiApp.h"
#include "support/ScopedEnvironmentVariable.h"
#include "app/permission/PermissionAssistant.h"
#include "ui/permission/PermissionCardSlot.h"
#include "ui/permission/PermissionChromeView.h"
#include "ui/permission/PermissionDoneButton.h"
#include "ui/permission/PermissionOverlayView.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;

// Host passed to every card below; none of the title or instruction texts checked here contain its
// name, so the same host serves every case.
const PermissionHostApp kHost{QStringLiteral("Parlo Radoz"), {}};

class PermissionOverlayViewTest : public ::testing::Test {
protected:
    // A GUI application has to exist before any widget is built, and the appearance starts light
    // with the second flag off so colour checks do not depend on test order.
    void SetUp() override {
        test::guiApp();
        Theme::instance().setAppearance(AppAppearanceScheme::light, false);
    }
    // Reset again on the way out because the Theme is a shared singleton that the colour test
    // switches back and forth.
    void TearDown() override { Theme::instance().setAppearance(AppAppearanceScheme::light, false); }
};

// Looks a child up by object name; the check is non-fatal, so a missing child is reported with its
// name and the caller still receives nullptr.
template <typename T = QWidget> T* child(const QWidget& parent, const char* name) {
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// No language argument is given, so each card picks its language from the LANGUAGE variable, and
// the last case shows an unoffered first choice falling through to the next one.
TEST_F(PermissionOverlayViewTest, TextsInEachLanguage) {
    struct Case {
        std::vector<std::string> preferred;
        PermissionPanel panel;
        const char* title;
        const char* instruction;
        const char* done;
    };
    const Case cases[] = {
        {{"en_GB"},
         PermissionPanel::microphone,
         "Allow Microphone",
         "In the sound settings, unmute your microphone and check its level.",
         "Done"},
        {{"en"},
         PermissionPanel::screenRecording,
         "Allow System Audio Capture",
         "In the sound settings, choose an active output device.",
         "Done"},
        {{"pt_BR"},
         PermissionPanel::microphone,
         "Permitir Microfone",
         "Nas configurações de som, ative o microfone e confira o nível.",
         "Concluído"},
        {{"pt_BR"},
         PermissionPanel::screenRecording,
         "Permitir Captura do Áudio do Sistema",
         "Nas configurações de som, escolha um dispositivo de saída ativo.",
         "Concluído"},
        {{"es_MX"},
         PermissionPanel::microphone,
         "Permitir Micrófono",
         "En la configuración de sonido, activa el micrófono y revisa su nivel.",
         "Listo"},
        {{"es"},
         PermissionPanel::screenRecording,
         "Permitir Captura de audio del sistema",
         "En la configuración de sonido, elige un dispositivo de salida activo.",
         "Listo"},
        // Portuguese of Portugal is not offered: the next language decides.
        {{"pt_PT", "en_GB"},
         PermissionPanel::microphone,
         "Allow Microphone",
         "In the sound settings, unmute your microphone and check its level.",
         "Done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::string list;
        // Joins the preferences with colons in order: {"pt_PT", "en_GB"} becomes "pt_PT:en_GB",
        // while a single entry stays as it is.
        for (const std::string& entry : c.preferred) {
            list += (list.empty() ? "" : ":") + entry;
        }
        // The card reads the user's languages when it is built.
        test::ScopedEnvironmentVariable language("LANGUAGE", list);
        // The variable is set in the line above and restored when the loop iteration ends, so the
        // card must be built inside this scope to see it.
        PermissionOverlayView card(kHost, c.panel, [] {});
        EXPECT_EQ(child<QLabel>(card, "titleLabel")->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(child<QLabel>(card, "instructionLabel")->text(), QString::fromUtf8(c.instruction));
        // The done button shows a symbol rather than a word, so its translated label is checked
        // through the accessible name.
        EXPECT_EQ(child<QWidget>(card, "closeButton")->accessibleName(), QString::fromUtf8(c.done));
        // The title is plain text, so its characters are shown literally and never parsed as
        // markup.
        EXPECT_EQ(child<QLabel>(card, "titleLabel")->textFormat(), Qt::PlainText);
    }
}

// With no sound server there is nothing to change in the sound settings, whichever page opened.
TEST_F(PermissionOverlayViewTest, WithoutASoundServerTheInstructionSaysSoOnBothPages) {
    const struct {
        AppLanguage language;
        const char* instruction;
    } cases[] = {
        {AppLanguage::english, "No sound server is running. Start PipeWire or PulseAudio first."},
        {AppLanguage::portugueseBrazil,
         "Nenhum servidor de som está ativo. Inicie o PipeWire ou o PulseAudio."},
        {AppLanguage::spanish, "Ningún servidor de sonido está activo. Inicia PipeWire o PulseAudio."},
    };
    for (const auto& c : cases) {
        for (const PermissionPanel panel : {PermissionPanel::microphone, PermissionPanel::screenRecording}) {
            SCOPED_TRACE(c.instruction);
            // Here the language is passed explicitly, so LANGUAGE plays no part; both panels are
            // tried for each language because the message does not depend on the page.
            PermissionOverlayView card(
                kHost, panel, [] {}, c.language);
            auto* instruction = child<QLabel>(card, "instructionLabel");
            // Saved so the test can show that turning the sound server back on restores exactly
            // the original instruction.
            const QString running = instruction->text();
            card.setSoundServerRunning(false);
            EXPECT_EQ(instruction->text(), QString::fromUtf8(c.instruction));
            // Two lines at the narrowest card.
            card.show();
            // At kMinimumWidth the message wraps the most; heightForWidth at the label's current
            // width not exceeding its height means no line of the message is cut off.
            card.resize(PermissionOverlayView::kMinimumWidth, card.contentHeight());
            EXPECT_LE(instruction->heightForWidth(instruction->width()), instruction->height());
            card.setSoundServerRunning(true);
            EXPECT_EQ(instruction->text(), running);
        }
    }
}

TEST_F(PermissionOverlayViewTest, ChildGeometryFollowsTheCardWidth) {
    // 540 is the width the card is built with, 360 and 600 the smallest and largest widths it
    // accepts, so the layout is checked at the default and at both bounds.
    for (const int width : {540, 360, 600}) {
        SCOPED_TRACE(width);
        PermissionOverlayView card(
            kHost, PermissionPanel::microphone, [] {}, AppLanguage::english);
        const int height = card.contentHeight();
        // Before any resize the card is 540 wide and exactly as tall as its content.
        EXPECT_EQ(card.size(), QSize(540, height));
        card.show();
        card.resize(width, height);
        EXPECT_EQ(child(card, "materialView")->geometry(), QRect(0, 0, width, height));
        EXPECT_EQ(child(card, "tintView")->geometry(), QRect(0, 0, width, height));
        EXPECT_EQ(child(card, "iconChrome")->geometry(), QRect(18, 17, 30, 30));
        EXPECT_EQ(child(card, "arrowView")->geometry(), QRect(6, 6, 17, 17));
        // The close chrome keeps an 18 px right margin: at width 540 it starts at x = 490 and ends
        // at 522.
        EXPECT_EQ(child(card, "closeChrome")->geometry(), QRect(width - 50, 16, 32, 32));
        EXPECT_EQ(child(card, "closeButton")->geometry(), QRect(9, 9, 14, 14));
        const QRect title = child(card, "titleLabel")->geometry();
        EXPECT_EQ(title.left(), 59);
        EXPECT_EQ(title.top(), 14);
        // The title stops 12 px before the close chrome: at width 540 its exclusive right edge is
        // 540 - 50 - 12 = 478, so the title grows and shrinks with the card.
        EXPECT_EQ(title.right() + 1, width - 50 - 12);
        const QRect instruction = child(card, "instructionLabel")->geometry();
        EXPECT_EQ(instruction.left(), 59);
        // The instruction starts 3 px below the title and shares its width, and its bottom edge
        // sits 14 px above the card's bottom.
        EXPECT_EQ(instruction.top(), title.bottom() + 1 + 3);
        EXPECT_EQ(instruction.width(), title.width());
        // Two lines of the instruction end the card, above its bottom margin: no empty room
        // below them.
        EXPECT_EQ(instruction.bottom() + 1, height - 14);
        EXPECT_GE(height, 48 + 14) << "the done button's circle fits";
    }
    // Bounded like the card's window: 360 to 600 wide, at most 168 high.
    PermissionOverlayView card(
        kHost, PermissionPanel::microphone, [] {}, AppLanguage::english);
    // A request outside the bounds is clamped on each axis: 200 wide rises to 360, and 300 high
    // falls to 168.
    card.resize(200, 300);
    EXPECT_EQ(card.size(), QSize(360, 168));
}

// The Brazilian Portuguese system-audio title is too long for a 360 px card, so it is cut with a
// trailing ellipsis that still fits the label; widening to 540 must bring back the full text, so
// the cut text is recomputed from the original on every resize.
TEST_F(PermissionOverlayViewTest, LongTitleIsCutAtTheTail) {
    PermissionOverlayView card(
        kHost, PermissionPanel::screenRecording, [] {}, AppLanguage::portugueseBrazil);
    card.show();
    card.resize(360, card.contentHeight());
    auto* title = child<QLabel>(card, "titleLabel");
    const QString shown = title->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(QFontMetrics(title->font()).horizontalAdvance(shown), title->width());
    card.resize(540, card.contentHeight());
    EXPECT_EQ(title->text(), QStringLiteral("Permitir Captura do Áudio do Sistema"));
}

TEST_F(PermissionOverlayViewTest, ColoursSwitchWithTheAppearance) {
    PermissionOverlayView card(
        kHost, PermissionPanel::microphone, [] {}, AppLanguage::english);
    const auto fill = [&](const char* name) { return child<PermissionChromeView>(card, name)->fillColor(); };
    // QColor::fromRgbF takes floats, so the expected channels written as doubles are narrowed
    // here.
    const auto rgba = [](double r, double g, double b, double a) {
        return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                                static_cast<float>(a));
    };
    const QColor accent = PermissionOverlayView::accentColor();
    struct Expected {
        AppAppearanceScheme scheme;
        QColor border;
        QColor tint;
        double iconAlpha;
        QColor closeChrome;
    };
    const Expected expected[] = {
        {AppAppearanceScheme::dark, rgba(1, 1, 1, 0.12), rgba(1, 1, 1, 0.096), 0.16, rgba(1, 1, 1, 0.1104)},
        {AppAppearanceScheme::light, rgba(0.2, 0.18, 0.15, 0.15), rgba(0.17, 0.145, 0.115, 0.066), 0.18,
         rgba(0.17, 0.145, 0.115, 0.1564)},
    };
    QString lastTitle;
    for (const Expected& e : expected) {
        SCOPED_TRACE(std::string(rawValue(e.scheme)));
        Theme::instance().setAppearance(e.scheme, false);
        // The card follows the Theme on its own: nothing is called on the card between the switch
        // and the checks.
        EXPECT_EQ(card.scheme(), e.scheme);
        // Colours are compared through test::near with a tolerance of 1; the icon chrome reuses
        // the accent's red, green and blue with only its alpha taken from the table.
        EXPECT_TRUE(
            test::near(child<PermissionChromeView>(card, "materialView")->borderColor(), e.border, 1));
        EXPECT_TRUE(test::near(fill("tintView"), e.tint, 1));
        EXPECT_TRUE(test::near(
            fill("iconChrome"),
            QColor::fromRgbF(accent.redF(), accent.greenF(), accent.blueF(), static_cast<float>(e.iconAlpha)),
            1));
        // The arrow uses the accent colour unchanged in both schemes.
        EXPECT_EQ(child<PermissionChromeView>(card, "arrowView")->symbolTint(), accent);
        EXPECT_TRUE(test::near(fill("closeChrome"), e.closeChrome, 1));
        const QColor button = child<PermissionDoneButton>(card, "closeButton")->tint();
        EXPECT_NEAR(button.alphaF(), 0.74, 0.01);
        // The done button and title are light in the dark scheme and dark in the light one, judged
        // by lightness above or below 128.
        EXPECT_EQ(button.lightness() > 128, e.scheme == AppAppearanceScheme::dark);
        const QColor titleColour = child<QLabel>(card, "titleLabel")->palette().color(QPalette::WindowText);
        EXPECT_EQ(titleColour.lightness() > 128, e.scheme == AppAppearanceScheme::dark);
        // The texts stay.
        EXPECT_EQ(child<QLabel>(card, "titleLabel")->text(), QStringLiteral("Allow Microphone"));
    }
    // The painted card differs between the two appearances.
    Theme::instance().setAppearance(AppAppearanceScheme::dark, false);
    const QImage dark = card.grab().toImage();
    Theme::instance().setAppearance(AppAppearanceScheme::light, false);
    const QImage light = card.grab().toImage();
    // The pixel at x = 270 is the middle of the 540 px card, 6 px above its bottom, so the two
    // grabs are compared on the painted background.
    EXPECT_NE(dark.pixelColor(270, card.height() - 6), light.pixelColor(270, card.height() - 6));
}

TEST_F(PermissionOverlayViewTest, DoneButtonRunsTheCloseAction) {
    int closed = 0;
    PermissionOverlayView card(
        kHost, PermissionPanel::microphone, [&] { ++closed; }, AppLanguage::english);
    card.show();
    // One click runs the close action exactly once.
    QTest::mouseClick(child(card, "closeButton"), Qt::LeftButton);
    EXPECT_EQ(closed, 1);
}

TEST_F(PermissionOverlayViewTest, SlotShowsTheInWindowCardUntilDismissed) {
    PermissionAssistant::Services services;
    // Stubbed services: opening the settings always succeeds and the clock always reads 0.
    services.openSettings = [](PermissionPanel) { return true; };
    services.clock = [] { return 0.0; };
    PermissionAssistant assistant(std::move(services));
    QWidget window;
    auto* slot = new PermissionCardSlot(&assistant, &window);
    window.show();
    EXPECT_FALSE(slot->isVisible());
    EXPECT_EQ(slot->card(), nullptr);

    // No window list on this desktop: the card comes into our window.
    assistant.present(PermissionPanel::screenRecording, QRect(1, 2, 30, 20));
    ASSERT_NE(slot->card(), nullptr);
    EXPECT_TRUE(slot->isVisible());
    // The card shown in the slot gets its content height, as a card built on its own does.
    EXPECT_EQ(slot->card()->height(), slot->card()->contentHeight());

    QPointer<PermissionOverlayView> card = slot->card();
    QTest::mouseClick(child(*card, "closeButton"), Qt::LeftButton);
    // Clicking done clears the assistant's in-window panel and hides the slot at once, but the
    // card may be deleted later, so the QPointer is polled for up to 2000 ms.
    EXPECT_EQ(assistant.inWindowPanel(), std::nullopt);
    EXPECT_FALSE(slot->isVisible());
    EXPECT_TRUE(test::waitUntil([&] { return card.isNull(); }, 2000ms));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
