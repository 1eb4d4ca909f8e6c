// The two inline guides offscreen: how the permission cards are arranged, when the highlight bar
// moves, and what the guides' own buttons ask of the model.
#include "ui/controls/SquareIconButton.h"
#include "ui/setup/MemoHarnessInstallConfirmationPresenter.h"
#include "ui/setup/MemoHarnessInstallGuideView.h"
#include "ui/setup/MemoHarnessInstallStatusCard.h"
#include "ui/setup/PermissionGuideView.h"
#include "ui/setup/PermissionStatusCard.h"
#include "ui/setup/SetupShimmerBar.h"

#include "SetupFixture.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vz {
namespace {

using test::child;

// Takes the web pages the model opens instead of the desktop's browser.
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

class SetupGuidesTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiApp();
        Theme::instance().setAppearance(AppAppearanceScheme::light, false);
        model = setup.create();
        ASSERT_TRUE(model);
    }
    void TearDown() override { Theme::instance().setAppearance(AppAppearanceScheme::light, false); }

    test::SetupModel setup;
    std::unique_ptr<AppModel> model;
};

TEST_F(SetupGuidesTest, CardsStandSideBySideWhenTheyFitElseStackTenApart) {
    model->setCapturePermissions({CapturePermissionValue::restricted, CapturePermissionValue::denied});
    PermissionGuideView guide(model->readiness());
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
    test::SetupModel portuguese;
    auto longerTexts = portuguese.create({"pt-BR"});
    longerTexts->setCapturePermissions({CapturePermissionValue::restricted, CapturePermissionValue::denied});
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setAlignment(Qt::AlignTop);
    auto* inColumn = new PermissionGuideView(longerTexts->readiness());
    layout->addWidget(inColumn);
    column.resize(inColumn->microphoneCard()->sizeHint().width() +
                      inColumn->systemAudioCard()->sizeHint().width(),
                  800);
    column.show();
    QCoreApplication::processEvents();
    EXPECT_GE(inColumn->height(),
              child(*inColumn, "permissionCards")->y() + inColumn->systemAudioCard()->geometry().bottom());
}

TEST_F(SetupGuidesTest, TheBarMovesOnlyWhileRecordingIsImpossibleAndMotionIsAllowed) {
    model->setCapturePermissions({CapturePermissionValue::denied, CapturePermissionValue::denied});
    model->setAudioInputs(kWithMicrophone);
    PermissionGuideView guide(model->readiness());
    guide.resize(800, 260);
    auto* bar = child<SetupShimmerBar>(guide, "shimmerBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isActive()) << "not before the guide is on screen";
    guide.show();
    ASSERT_FALSE(model->canRecordWithCurrentSetup());
    EXPECT_TRUE(bar->isMoving());

    // Both allowed, but no microphone besides System Default: still no recording.
    model->setAudioInputs(kOnlySystemDefault);
    model->setCapturePermissions(kBothAllowed);
    ASSERT_FALSE(model->canRecordWithCurrentSetup());
    EXPECT_NE(child(*guide.microphoneCard(), "checkmark"), nullptr);
    EXPECT_NE(child(*guide.systemAudioCard(), "checkmark"), nullptr);
    EXPECT_EQ(child(*guide.microphoneCard(), "actionButton"), nullptr);
    EXPECT_TRUE(bar->isMoving());

    model->setAudioInputs(kWithMicrophone);
    ASSERT_TRUE(model->canRecordWithCurrentSetup());
    EXPECT_FALSE(bar->isVisible());

    model->setAudioInputs(kOnlySystemDefault);
    EXPECT_TRUE(bar->isMoving());
    Theme::instance().setAppearance(AppAppearanceScheme::light, true);
    EXPECT_FALSE(bar->isVisible());

    // A hidden window stops the repainting.
    Theme::instance().setAppearance(AppAppearanceScheme::light, false);
    EXPECT_TRUE(bar->isMoving());
    guide.hide();
    EXPECT_FALSE(bar->isMoving());
}

TEST_F(SetupGuidesTest, TheBarTravelsFromEighteenToTwoHundredSixtyAndBack) {
    EXPECT_DOUBLE_EQ(SetupShimmerBar::offsetAt(0), 18);
    EXPECT_DOUBLE_EQ(SetupShimmerBar::offsetAt(0.9), (18 + 260) / 2.0);
    EXPECT_DOUBLE_EQ(SetupShimmerBar::offsetAt(1.8), 260);
    EXPECT_DOUBLE_EQ(SetupShimmerBar::offsetAt(2.7), (18 + 260) / 2.0);
    EXPECT_DOUBLE_EQ(SetupShimmerBar::offsetAt(3.6), 18);
    EXPECT_LT(SetupShimmerBar::offsetAt(0.3), 18 + (260 - 18) * 0.3 / 1.8) << "eases in";
    EXPECT_DOUBLE_EQ(SetupShimmerBar::offsetAt(std::nan("")), 18);
}

TEST_F(SetupGuidesTest, CloseAndRefreshActOnTheModel) {
    model->setShowPermissionGuide(true);
    PermissionGuideView guide(model->readiness());
    setup.fixture.permissions = kBothAllowed;
    child<QAbstractButton>(guide, "refreshButton")->click();
    EXPECT_EQ(model->capturePermissions(), kBothAllowed);
    EXPECT_EQ(child(*guide.systemAudioCard(), "actionButton"), nullptr);

    child<QAbstractButton>(guide, "closeButton")->click();
    EXPECT_FALSE(model->showPermissionGuide());
}

TEST_F(SetupGuidesTest, OpenHandsNoFrameOffscreenAndTheRequestStillRuns) {
    model->setCapturePermissions({CapturePermissionValue::denied, CapturePermissionValue::denied});
    PermissionGuideView guide(model->readiness());
    guide.resize(800, 260);
    guide.show();
    child<QAbstractButton>(*guide.microphoneCard(), "actionButton")->click();
    child<QAbstractButton>(*guide.systemAudioCard(), "actionButton")->click();
    ASSERT_EQ(setup.assistant->requests.size(), 2u);
    EXPECT_EQ(setup.assistant->requests[0].panel, PermissionAssisting::Panel::microphone);
    EXPECT_EQ(setup.assistant->requests[0].sourceFrame, std::nullopt);
    EXPECT_EQ(setup.assistant->requests[1].panel, PermissionAssisting::Panel::screenRecording);
    EXPECT_EQ(setup.assistant->requests[1].sourceFrame, std::nullopt);
}

TEST_F(SetupGuidesTest, InstallGuideButtonsSelectAndAsk) {
    UrlCatcher urls;
    ASSERT_EQ(model->selectedMemoHarness(), MemoHarness::codex);
    QWidget window;
    auto* guide = new MemoHarnessInstallGuideView(model->harnesses(), &window);
    window.resize(700, 420);
    window.show();

    child<QAbstractButton>(*guide->card(MemoHarness::opencode), "installButton")->click();
    EXPECT_EQ(model->selectedMemoHarness(), MemoHarness::opencode);
    EXPECT_TRUE(model->isOpenCodeInstallConfirmationPresented());
    EXPECT_FALSE(model->isCodexInstallConfirmationPresented());
    auto& presenter = MemoHarnessInstallConfirmationPresenter::of(model->harnesses());
    ASSERT_TRUE(test::waitUntil([&] { return presenter.box(MemoHarness::opencode) != nullptr; }));
    EXPECT_EQ(presenter.box(MemoHarness::codex), nullptr);
    presenter.box(MemoHarness::opencode)->reject();

    // The Codex CLI's page, though OpenCode is selected.
    child<QAbstractButton>(*guide, "learnMoreButton")->click();
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened[0].scheme(), QStringLiteral("https"));
    EXPECT_TRUE(urls.opened[0].toString().contains(QStringLiteral("codex"), Qt::CaseInsensitive));
}

TEST_F(SetupGuidesTest, ReduceMotionDrawsNoBarInTheInstallGuide) {
    QWidget window;
    auto* guide = new MemoHarnessInstallGuideView(model->harnesses(), &window);
    window.resize(700, 420);
    window.show();
    auto* bar = child<SetupShimmerBar>(*guide, "shimmerBar");
    EXPECT_TRUE(bar->isMoving());
    Theme::instance().setAppearance(AppAppearanceScheme::dark, true);
    EXPECT_FALSE(bar->isVisible());
}

} // namespace
} // namespace vz

#include "SetupGuidesTest.moc"
