// The two inline guides offscreen: how the permission cards are arranged, when the highlight bar
// moves, and what the guides' own buttons ask of their areas. Each guide is built on its own area
// alone: the readiness area, or the memo harnesses' area.
#include "ui/controls/SquareIconButton.h"
#include "ui/setup/MemoHarnessInstallConfirmationPresenter.h"
#include "ui/setup/MemoHarnessInstallGuideView.h"
#include "ui/setup/MemoHarnessInstallStatusCard.h"
#include "ui/setup/PermissionGuideView.h"
#include "ui/setup/PermissionStatusCard.h"
#include "ui/setup/SetupShimmerBar.h"

#include "../../app/model/FakeSoundServerMonitor.h"
#include "../../app/model/HarnessesAlone.h"
#include "../../app/model/ReadinessAlone.h"
#include "SetupFixture.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::child;

// Takes the web pages the harnesses' area opens instead of the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

const std::vector<AudioInputDevice> kOnlySystemDefault{
    {AudioInputDevice::kSystemDefaultID, "System Default", true}};
const std::vector<AudioInputDevice> kWithMicrophone{
    {AudioInputDevice::kSystemDefaultID, "System Default", true}, {"mic-1", "USB Microphone", false}};
constexpr CapturePermissionState kBothAllowed{CapturePermissionValue::authorized,
                                              CapturePermissionValue::authorized};

class InstallGuideTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiApp();
        Theme::instance().setAppearance(AppAppearanceScheme::light, false);
    }
    void TearDown() override { Theme::instance().setAppearance(AppAppearanceScheme::light, false); }

    test::HarnessesAlone area;
    AppHarnesses& harnesses = *area.harnesses;
};

class PermissionGuideTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiApp();
        Theme::instance().setAppearance(AppAppearanceScheme::light, false);
    }
    void TearDown() override { Theme::instance().setAppearance(AppAppearanceScheme::light, false); }

    std::shared_ptr<test::RecordingPermissionAssistant> assistant =
        std::make_shared<test::RecordingPermissionAssistant>();
    test::ReadinessAlone area{{.assistant = assistant}};
    AppReadiness& readiness = *area.readiness;
};

TEST_F(PermissionGuideTest, CardsStandSideBySideWhenTheyFitElseStackTenApart) {
    readiness.setCapturePermissions({CapturePermissionValue::restricted, CapturePermissionValue::denied});
    PermissionGuideView guide(readiness);
    guide.resize(900, guide.heightForWidth(900));
    guide.show();
    QWidget* mic = guide.microphoneCard();
    QWidget* system = guide.systemAudioCard();
    ASSERT_TRUE(guide.cardsSideBySide());
    EXPECT_EQ(mic->y(), system->y());
    EXPECT_EQ(system->x() - mic->geometry().right() - 1, PermissionGuideView::kCardSpacing);
    EXPECT_NEAR(mic->width(), system->width(), 1);

    const int narrow = mic->sizeHint().width() + system->sizeHint().width() - 40;
    guide.resize(narrow, guide.heightForWidth(narrow));
    QCoreApplication::processEvents();
    ASSERT_FALSE(guide.cardsSideBySide());
    EXPECT_EQ(mic->x(), 0);
    EXPECT_EQ(system->x(), 0);
    EXPECT_EQ(system->y() - mic->geometry().bottom() - 1, PermissionGuideView::kCardSpacing);
    EXPECT_EQ(mic->width(), system->width());
    // The guide grows to hold the stack, also inside a column that aligns it to the top.
    EXPECT_GE(guide.height(), child(guide, "permissionCards")->y() + system->geometry().bottom());
    test::ReadinessAlone longerTexts{{.languages = {"pt-BR"}}};
    longerTexts.readiness->setCapturePermissions(
        {CapturePermissionValue::restricted, CapturePermissionValue::denied});
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setAlignment(Qt::AlignTop);
    auto* inColumn = new PermissionGuideView(*longerTexts.readiness);
    layout->addWidget(inColumn);
    column.resize(inColumn->microphoneCard()->sizeHint().width() +
                      inColumn->systemAudioCard()->sizeHint().width(),
                  800);
    column.show();
    QCoreApplication::processEvents();
    EXPECT_GE(inColumn->height(),
              child(*inColumn, "permissionCards")->y() + inColumn->systemAudioCard()->geometry().bottom());
}

TEST_F(PermissionGuideTest, TheBarMovesOnlyWhileRecordingIsImpossibleAndMotionIsAllowed) {
    readiness.setCapturePermissions({CapturePermissionValue::denied, CapturePermissionValue::denied});
    readiness.setAudioInputs(kWithMicrophone);
    PermissionGuideView guide(readiness);
    guide.resize(800, 260);
    auto* bar = child<SetupShimmerBar>(guide, "shimmerBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isActive()) << "not before the guide is on screen";
    guide.show();
    ASSERT_FALSE(readiness.canRecordWithCurrentSetup());
    EXPECT_TRUE(bar->isMoving());

    // Both allowed, but no microphone besides System Default: still no recording.
    readiness.setAudioInputs(kOnlySystemDefault);
    readiness.setCapturePermissions(kBothAllowed);
    ASSERT_FALSE(readiness.canRecordWithCurrentSetup());
    EXPECT_NE(child(*guide.microphoneCard(), "checkmark"), nullptr);
    EXPECT_NE(child(*guide.systemAudioCard(), "checkmark"), nullptr);
    EXPECT_EQ(child(*guide.microphoneCard(), "actionButton"), nullptr);
    EXPECT_TRUE(bar->isMoving());

    readiness.setAudioInputs(kWithMicrophone);
    ASSERT_TRUE(readiness.canRecordWithCurrentSetup());
    EXPECT_FALSE(bar->isVisible());

    readiness.setAudioInputs(kOnlySystemDefault);
    EXPECT_TRUE(bar->isMoving());
    Theme::instance().setAppearance(AppAppearanceScheme::light, true);
    EXPECT_FALSE(bar->isVisible());

    // A hidden window stops the repainting.
    Theme::instance().setAppearance(AppAppearanceScheme::light, false);
    EXPECT_TRUE(bar->isMoving());
    guide.hide();
    EXPECT_FALSE(bar->isMoving());
}

TEST_F(InstallGuideTest, TheBarTravelsFromEighteenToTwoHundredSixtyAndBack) {
    EXPECT_DOUBLE_EQ(SetupShimmerBar::offsetAt(0), 18);
    EXPECT_DOUBLE_EQ(SetupShimmerBar::offsetAt(0.9), (18 + 260) / 2.0);
    EXPECT_DOUBLE_EQ(SetupShimmerBar::offsetAt(1.8), 260);
    EXPECT_DOUBLE_EQ(SetupShimmerBar::offsetAt(2.7), (18 + 260) / 2.0);
    EXPECT_DOUBLE_EQ(SetupShimmerBar::offsetAt(3.6), 18);
    EXPECT_LT(SetupShimmerBar::offsetAt(0.3), 18 + (260 - 18) * 0.3 / 1.8) << "eases in";
    EXPECT_DOUBLE_EQ(SetupShimmerBar::offsetAt(std::nan("")), 18);
}

TEST_F(PermissionGuideTest, CloseAndRefreshActOnTheArea) {
    readiness.setShowPermissionGuide(true);
    PermissionGuideView guide(readiness);
    area.permissions = kBothAllowed;
    child<QAbstractButton>(guide, "refreshButton")->click();
    EXPECT_EQ(readiness.capturePermissions(), kBothAllowed);
    EXPECT_EQ(child(*guide.systemAudioCard(), "actionButton"), nullptr);

    child<QAbstractButton>(guide, "closeButton")->click();
    EXPECT_FALSE(readiness.showPermissionGuide());
}

// Without a sound server, the guide's Refresh has the monitor look for it again at once rather than
// after its pause between tries.
TEST_F(PermissionGuideTest, RefreshLooksForAnAbsentSoundServerAtOnce) {
    auto monitor = std::make_shared<test::FakeSoundServerMonitor>();
    monitor->permissions = {CapturePermissionValue::restricted, CapturePermissionValue::restricted};
    test::ReadinessAlone away{{.monitor = monitor}};
    away.readiness->setShowPermissionGuide(true);
    PermissionGuideView guide(*away.readiness);
    child<QAbstractButton>(guide, "refreshButton")->click();
    EXPECT_EQ(monitor->looksAsked, 1);
    EXPECT_TRUE(away.readiness->showPermissionGuide()) << "nothing was found yet";
}

// A screen reader speaks a notification as it shows, with every label it holds: the guide is told by
// one that holds none, its title, which tells what the guide asks after it, also once that changes.
TEST_F(PermissionGuideTest, ItIsToldByItsTitleAloneWithWhatItAsks) {
    readiness.setCapturePermissions({CapturePermissionValue::restricted, CapturePermissionValue::restricted});
    PermissionGuideView guide(readiness);
    guide.resize(800, 260);
    guide.show();
    const auto notifications = [&] {
        std::vector<QAccessibleInterface*> found;
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
            if (node->role() == QAccessible::Notification) {
                found.push_back(node);
            }
            for (int i = 0; i < node->childCount(); ++i) {
                walk(node->child(i));
            }
        };
        walk(QAccessible::queryAccessibleInterface(&guide));
        return found;
    };

    for (const CapturePermissionValue value :
         {CapturePermissionValue::restricted, CapturePermissionValue::denied}) {
        SCOPED_TRACE(static_cast<int>(value));
        readiness.setCapturePermissions({value, value});
        const auto found = notifications();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found.front()->object(), child(guide, "title"));
        EXPECT_EQ(found.front()->childCount(), 0);
        EXPECT_EQ(found.front()->text(QAccessible::Name), QStringLiteral("Permissions"));
        EXPECT_EQ(found.front()->text(QAccessible::Description), test::labelText(guide, "subtitle"));
    }
}

TEST_F(PermissionGuideTest, OpenHandsNoFrameOffscreenAndTheRequestStillRuns) {
    readiness.setCapturePermissions({CapturePermissionValue::denied, CapturePermissionValue::denied});
    PermissionGuideView guide(readiness);
    guide.resize(800, 260);
    guide.show();
    child<QAbstractButton>(*guide.microphoneCard(), "actionButton")->click();
    child<QAbstractButton>(*guide.systemAudioCard(), "actionButton")->click();
    ASSERT_EQ(assistant->requests.size(), 2u);
    EXPECT_EQ(assistant->requests[0].panel, PermissionAssisting::Panel::microphone);
    EXPECT_EQ(assistant->requests[0].sourceFrame, std::nullopt);
    EXPECT_EQ(assistant->requests[1].panel, PermissionAssisting::Panel::screenRecording);
    EXPECT_EQ(assistant->requests[1].sourceFrame, std::nullopt);
}

TEST_F(InstallGuideTest, ButtonsSelectAndAsk) {
    UrlCatcher urls;
    ASSERT_EQ(harnesses.selectedHarness(), MemoHarness::codex);
    QWidget window;
    auto* guide = new MemoHarnessInstallGuideView(harnesses, &window);
    window.resize(700, 420);
    window.show();

    child<QAbstractButton>(*guide->card(MemoHarness::opencode), "installButton")->click();
    EXPECT_EQ(harnesses.selectedHarness(), MemoHarness::opencode);
    EXPECT_TRUE(harnesses.install(MemoHarness::opencode).isConfirmationPresented());
    EXPECT_FALSE(harnesses.install(MemoHarness::codex).isConfirmationPresented());
    auto& presenter = MemoHarnessInstallConfirmationPresenter::of(harnesses);
    ASSERT_TRUE(test::waitUntil([&] { return presenter.box(MemoHarness::opencode) != nullptr; }));
    EXPECT_EQ(presenter.box(MemoHarness::codex), nullptr);
    presenter.box(MemoHarness::opencode)->reject();

    // The Codex CLI's page, though OpenCode is selected.
    child<QAbstractButton>(*guide, "learnMoreButton")->click();
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened[0].scheme(), QStringLiteral("https"));
    EXPECT_TRUE(urls.opened[0].toString().contains(QStringLiteral("codex"), Qt::CaseInsensitive));
}

TEST_F(InstallGuideTest, ReduceMotionDrawsNoBar) {
    QWidget window;
    auto* guide = new MemoHarnessInstallGuideView(harnesses, &window);
    window.resize(700, 420);
    window.show();
    auto* bar = child<SetupShimmerBar>(*guide, "shimmerBar");
    EXPECT_TRUE(bar->isMoving());
    Theme::instance().setAppearance(AppAppearanceScheme::dark, true);
    EXPECT_FALSE(bar->isVisible());
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz

#include "SetupGuidesTest.moc"
