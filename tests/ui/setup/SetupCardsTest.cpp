// The permission cards and rows and the install status cards: what each state shows, in the
// three languages, and how hover changes their painted ground.
#include "core/theme/AppTheme.h"
#include "ui/controls/GlassButton.h"
#include "ui/controls/Spinner.h"
#include "ui/controls/SymbolView.h"
#include "ui/controls/ThemedLabel.h"
#include "ui/setup/MemoHarnessInstallGuideView.h"
#include "ui/setup/MemoHarnessInstallStatusCard.h"
#include "ui/setup/PermissionGuideView.h"
#include "ui/setup/PermissionRow.h"
#include "ui/setup/PermissionStatusCard.h"

#include "../../app/model/HarnessesAlone.h"
#include "../../app/model/ReadinessAlone.h"
#include "SetupFixture.h"

#include <QEnterEvent>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;

using test::buttonText;
using test::child;
using test::labelText;

class SetupCardsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiApp();
        Theme::instance().setAppearance(AppAppearanceScheme::light, false);
    }
    void TearDown() override { Theme::instance().setAppearance(AppAppearanceScheme::light, false); }

    static void hover(QWidget& widget, bool inside) {
        if (inside) {
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), widget.mapToGlobal(QPointF(1, 1)));
            QApplication::sendEvent(&widget, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&widget, &leave);
        }
    }
};

TEST_F(SetupCardsTest, GuideCardsFollowEachPermissionValue) {
    struct Case {
        CapturePermissionValue value;
        const char* status;
        const char* button; // nullptr: no button
        bool checkmark;
    };
    const Case cases[] = {
        {CapturePermissionValue::authorized, "Allowed", nullptr, true},
        {CapturePermissionValue::denied, "Needs access", "Open", false},
        // Without a sound server no button could help.
        {CapturePermissionValue::restricted, "No sound server running", nullptr, false},
        {CapturePermissionValue::notDetermined, "Not requested", "Grant", false},
    };
    test::ReadinessAlone area;
    PermissionGuideView guide(*area.readiness);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Both cards follow the area in place; only the microphone's button can read "Grant".
        area.readiness->setCapturePermissions({c.value, c.value});
        PermissionStatusCard* card = guide.microphoneCard();
        EXPECT_EQ(labelText(*card, "status"), QString::fromUtf8(c.status));
        auto* icon = child<SymbolView>(*card, "icon");
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->colour(), c.checkmark ? AppTheme::success : AppTheme::accent);
        if (c.button) {
            EXPECT_EQ(buttonText(*card, "actionButton"), QString::fromUtf8(c.button));
            EXPECT_EQ(child(*card, "checkmark"), nullptr);
            EXPECT_EQ(buttonText(*guide.systemAudioCard(), "actionButton"), QStringLiteral("Open"));
        } else if (!c.checkmark) {
            EXPECT_EQ(child(*card, "actionButton"), nullptr);
            EXPECT_EQ(child(*card, "checkmark"), nullptr);
            EXPECT_EQ(child(*guide.systemAudioCard(), "actionButton"), nullptr);
            // The header says why.
            EXPECT_EQ(labelText(guide, "subtitle"),
                      QStringLiteral("No sound server is running. Start PipeWire or PulseAudio first."));
        } else {
            EXPECT_EQ(child(*card, "actionButton"), nullptr);
            auto* checkmark = child<SymbolView>(*card, "checkmark");
            ASSERT_NE(checkmark, nullptr);
            EXPECT_EQ(checkmark->accessibleName(), QStringLiteral("Allowed"));
            EXPECT_EQ(checkmark->colour(), AppTheme::success);
            EXPECT_EQ(child(*guide.systemAudioCard(), "actionButton"), nullptr);
        }
    }
}

TEST_F(SetupCardsTest, GuideTextsInEachLanguage) {
    struct Case {
        const char* language;
        const char* title;
        const char* subtitle;
        const char* systemAudio;
        const char* refresh;
    };
    const Case cases[] = {
        {"en-US", "Permissions",
         "Allow Microphone and System Audio Capture. Recording starts only when both are allowed.",
         "System Audio Capture", "Refresh"},
        {"pt-BR", "Permissões",
         "Permita Microfone e Captura do Áudio do Sistema. A gravação só começa quando ambos estiverem "
         "autorizados.",
         "Captura do Áudio do Sistema", "Atualizar"},
        {"es-ES", "Permisos",
         "Permite Micrófono y Captura de audio del sistema. La grabación solo empieza cuando ambos estén "
         "autorizados.",
         "Captura de audio del sistema", "Actualizar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        test::ReadinessAlone area{{.languages = {c.language}}};
        PermissionGuideView guide(*area.readiness);
        EXPECT_EQ(labelText(guide, "title"), QString::fromUtf8(c.title));
        EXPECT_EQ(labelText(guide, "subtitle"), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(labelText(*guide.systemAudioCard(), "title"), QString::fromUtf8(c.systemAudio));
        EXPECT_EQ(buttonText(guide, "refreshButton"), QString::fromUtf8(c.refresh));
    }
}

TEST_F(SetupCardsTest, RowShowsAllowedOrNeedsAccessAndOpens) {
    int opened = 0;
    PermissionRow row(
        QStringLiteral("Microphone"), false, QStringLiteral("mic"), [&] { ++opened; }, AppLanguage::english);
    EXPECT_EQ(labelText(row, "status"), QStringLiteral("Needs access"));
    EXPECT_EQ(child<ThemedLabel>(row, "status")->colour(), AppTheme::textMuted);
    EXPECT_EQ(child<SymbolView>(row, "icon")->colour(), AppTheme::warning);
    ASSERT_NE(child<GlassButton>(row, "openButton"), nullptr);
    EXPECT_EQ(buttonText(row, "openButton"), QStringLiteral("Open"));
    child<GlassButton>(row, "openButton")->click();
    EXPECT_EQ(opened, 1);

    row.setAuthorized(true);
    EXPECT_EQ(labelText(row, "status"), QStringLiteral("Allowed"));
    EXPECT_EQ(child<ThemedLabel>(row, "status")->colour(), AppTheme::success);
    EXPECT_EQ(child<SymbolView>(row, "icon")->colour(), AppTheme::success);
    EXPECT_EQ(child(row, "openButton"), nullptr);
    auto* checkmark = child<SymbolView>(row, "checkmark");
    ASSERT_NE(checkmark, nullptr);
    EXPECT_EQ(checkmark->colour(), AppTheme::success);
    EXPECT_TRUE(checkmark->accessibleName().isEmpty());

    PermissionRow spanish(QStringLiteral("Micrófono"), false, QStringLiteral("mic"), {},
                          AppLanguage::spanish);
    EXPECT_EQ(labelText(spanish, "status"), QStringLiteral("Necesita acceso"));
}

TEST_F(SetupCardsTest, HoverStrengthensTheGroundAndScalesItOnlyWithMotion) {
    PermissionRow row(QStringLiteral("Microphone"), false, QStringLiteral("mic"), {}, AppLanguage::english);
    row.resize(400, 60);
    row.show();
    // No outline until the pointer is over the row.
    EXPECT_DOUBLE_EQ(row.strokeOpacity(), 0);
    EXPECT_DOUBLE_EQ(row.fillOpacityFactor(), 1);

    Theme::instance().setAppearance(AppAppearanceScheme::light, true);
    hover(row, true);
    EXPECT_TRUE(row.isHovered());
    EXPECT_DOUBLE_EQ(row.strokeOpacity(), 1);
    EXPECT_DOUBLE_EQ(row.fillOpacityFactor(), 1.18);
    EXPECT_DOUBLE_EQ(row.paintedScale(), 1);
    hover(row, false);
    EXPECT_DOUBLE_EQ(row.strokeOpacity(), 0);

    Theme::instance().setAppearance(AppAppearanceScheme::light, false);
    MemoHarnessInstallStatusCard card(MemoHarness::codex, QStringLiteral("detail"),
                                      QStringLiteral("Install Codex"), false, {}, AppLanguage::english);
    card.resize(400, 80);
    card.show();
    EXPECT_DOUBLE_EQ(card.strokeOpacity(), 0.55);
    QWidget* body = child(card, "title");
    const QRect titleAtRest = body->geometry();
    hover(card, true);
    // Ground and outline ride one spring; wait until it has settled.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return std::abs(card.paintedScale() - 1.003) < 1e-9 && std::abs(card.strokeOpacity() - 1) < 1e-9;
        },
        10000ms))
        << card.paintedScale() << " " << card.strokeOpacity();
    // Only the painted ground grows; the texts stay where they were.
    EXPECT_EQ(body->geometry(), titleAtRest);
}

TEST_F(SetupCardsTest, InstallCardsFollowEachToolsInstall) {
    test::HarnessesAlone area;
    area.readiness.codex.detail = "Codex CLI is not installed";
    area.readiness.openCode.detail = "OpenCode CLI is not installed";
    area.harnesses->readinessUpdated();
    HarnessInstall& codexInstall = area.harnesses->install(MemoHarness::codex);
    MemoHarnessInstallGuideView guide(*area.harnesses);
    MemoHarnessInstallStatusCard* codex = guide.card(MemoHarness::codex);
    MemoHarnessInstallStatusCard* openCode = guide.card(MemoHarness::opencode);

    EXPECT_EQ(labelText(*codex, "title"), QStringLiteral("Codex CLI"));
    EXPECT_EQ(codex->detail(), QStringLiteral("Codex CLI is not installed"));
    EXPECT_EQ(buttonText(*codex, "installButton"), QStringLiteral("Install Codex"));
    EXPECT_EQ(child<SymbolView>(*codex, "icon")->symbol(), QStringLiteral("sparkles"));
    EXPECT_EQ(child<SymbolView>(*openCode, "icon")->symbol(), QStringLiteral("terminal"));
    EXPECT_EQ(buttonText(*openCode, "installButton"), QStringLiteral("Install OpenCode"));

    codexInstall.setState(CodexInstallState::installing());
    EXPECT_EQ(child(*codex, "installButton"), nullptr);
    auto* spinner = child<Spinner>(*codex, "spinner");
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->accessibleName(), QStringLiteral("Installing Codex CLI with npm..."));
    EXPECT_EQ(codex->detail(), QStringLiteral("Installing Codex CLI with npm..."));
    EXPECT_EQ(child<SymbolView>(*codex, "icon")->symbol(), QStringLiteral("arrow.down.circle.fill"));
    EXPECT_EQ(child<SymbolView>(*codex, "icon")->colour(), AppTheme::accent);
    // The other tool's card is untouched.
    EXPECT_EQ(openCode->detail(), QStringLiteral("OpenCode CLI is not installed"));
    EXPECT_EQ(buttonText(*openCode, "installButton"), QStringLiteral("Install OpenCode"));
    EXPECT_EQ(child(*openCode, "spinner"), nullptr);

    const std::string failure = "npm ERR! <EACCES> & denied";
    codexInstall.setState(CodexInstallState::failed(failure));
    EXPECT_EQ(codex->detail(), QString::fromStdString(failure));
    EXPECT_EQ(child<QLabel>(*codex, "detail")->textFormat(), Qt::PlainText);
    EXPECT_TRUE(child<QLabel>(*codex, "detail")->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(buttonText(*codex, "installButton"), QStringLiteral("Try again"));
    EXPECT_EQ(child<SymbolView>(*codex, "icon")->colour(), AppTheme::warning);

    // A finished install shows the readiness detail again.
    codexInstall.setState(CodexInstallState::succeeded());
    EXPECT_EQ(codex->detail(), QStringLiteral("Codex CLI is not installed"));
    EXPECT_EQ(buttonText(*codex, "installButton"), QStringLiteral("Install Codex"));
}

TEST_F(SetupCardsTest, ALongCardDescriptionEndsItsSecondLineWithAnEllipsis) {
    test::HarnessesAlone area;
    MemoHarnessInstallGuideView guide(*area.harnesses);
    MemoHarnessInstallStatusCard* openCode = guide.card(MemoHarness::opencode);
    auto* description = child<ThemedLabel>(*openCode, "description");
    ASSERT_NE(description, nullptr);
    const QString full = description->text();
    for (const int width : {60, 120, 4000}) {
        SCOPED_TRACE(width);
        description->resize(width, description->maximumHeight());
        const QStringList lines = description->cutLines();
        const bool fits = QFontMetrics(description->font()).horizontalAdvance(full) <= width;
        if (fits) {
            EXPECT_TRUE(lines.isEmpty()) << "a text that fits is painted as it is";
            continue;
        }
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
        EXPECT_TRUE(full.startsWith(lines[0])) << lines[0].toStdString();
        EXPECT_EQ(description->text(), full) << "the whole text stays the label's";
    }
}

TEST_F(SetupCardsTest, InstallGuideTextsInEachLanguage) {
    struct Case {
        const char* language;
        const char* title;
        const char* learnMore;
        const char* running;
        const char* tryAgain;
        const char* codexDescription;
    };
    const Case cases[] = {
        {"en-US", "Memo harness", "Learn more", "Installing Codex CLI with npm...", "Try again",
         "OpenAI's CLI for using ChatGPT/Codex models with structured output."},
        {"pt-BR", "Harness do memo", "Saiba mais", "Instalando o Codex CLI com npm...", "Tentar de novo",
         "CLI da OpenAI para usar modelos ChatGPT/Codex com saída estruturada."},
        {"es-ES", "Harness del memo", "Más información", "Instalando Codex CLI con npm...",
         "Intentar de nuevo", "CLI de OpenAI para usar modelos ChatGPT/Codex con salida estructurada."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        test::HarnessesAlone area({c.language});
        MemoHarnessInstallGuideView guide(*area.harnesses);
        EXPECT_EQ(labelText(guide, "title"), QString::fromUtf8(c.title));
        EXPECT_EQ(buttonText(guide, "learnMoreButton"), QString::fromUtf8(c.learnMore));
        EXPECT_EQ(labelText(*guide.card(MemoHarness::codex), "description"),
                  QString::fromUtf8(c.codexDescription));
        area.harnesses->install(MemoHarness::opencode).setState(CodexInstallState::failed("x"));
        EXPECT_EQ(buttonText(*guide.card(MemoHarness::opencode), "installButton"),
                  QString::fromUtf8(c.tryAgain));
        area.harnesses->install(MemoHarness::codex).setState(CodexInstallState::installing());
        EXPECT_EQ(child(*guide.card(MemoHarness::codex), "spinner")->accessibleName(),
                  QString::fromUtf8(c.running));
    }
}

TEST_F(SetupCardsTest, CardColoursFollowTheAppearance) {
    test::ReadinessAlone area;
    area.readiness->setCapturePermissions({CapturePermissionValue::denied, CapturePermissionValue::denied});
    PermissionGuideView guide(*area.readiness);
    guide.resize(700, 260);
    guide.show();
    QWidget* card = guide.microphoneCard();
    const auto sample = [&] {
        const QImage image = card->grab().toImage();
        return image.pixelColor(card->width() / 2, 4);
    };
    const QColor light = sample();
    Theme::instance().setAppearance(AppAppearanceScheme::dark, false);
    const QColor dark = sample();
    EXPECT_NE(light, dark);
    EXPECT_EQ(child<ThemedLabel>(*card, "title")->palette().color(QPalette::WindowText),
              Theme::instance().color(AppTheme::textSecondary));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
