/*
 * Tests the capture card and the controls inside it: the status line and elapsed time, the
 * recording orb's states, focus and scale, the wide and stacked layouts, the shadow beneath the
 * glass, the microphone menu and picker, and the level meter. Card tests build a CaptureCard from
 * a RecordingCardFixture, then change the library, recording, readiness or busy state through the
 * fixture and read the widgets back by object name or through the card's accessors. Menu and
 * picker tests need only readiness, built by ReadinessAlone with both permissions granted and one
 * microphone. The fixture forces the light appearance with reduce motion off before and after each
 * test.
 */
#include "ui/recording/CaptureCard.h"

#include "core/theme/AppTheme.h"
#include "ui/controls/FocusRing.h"
#include "ui/controls/Spinner.h"
#include "ui/recording/MicrophoneLevelMeter.h"
#include "ui/recording/MicrophoneMenu.h"
#include "ui/recording/MicrophonePicker.h"
#include "ui/recording/RecordingOrbButton.h"

#include "support/PickerKeys.h"

#include "../../app/model/FakeSoundServerMonitor.h"
#include "../../app/model/ReadinessAlone.h"
#include "RecordingCardFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;

using test::ReadinessAlone;
using test::RecordingCardFixture;

// The microphone menu and picker need the readiness area alone: both permissions and one real
// microphone, as on the capture card.
ReadinessAlone::Setup withOneMicrophone(std::string language = "en-US") {
    // The microphone's name holds markup and an ampersand so the tests can check it is shown as
    // written, never parsed or turned into a shortcut.
    return {.languages = {std::move(language)},
            .permissions = {CapturePermissionValue::authorized, CapturePermissionValue::authorized},
            .microphones = {{"mic-1", "Mic <b>&</b> 2", false}}};
}

class CaptureCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiApp();
        Theme::instance().setAppearance(AppAppearanceScheme::light, false);
    }
    void TearDown() override { Theme::instance().setAppearance(AppAppearanceScheme::light, false); }
};

// Localized text for a key, English unless a language is given.
QString text(AppText key, AppLanguage language = AppLanguage::english) {
    return AppLocalization::value(key, language);
}

TEST_F(CaptureCardTest, StatusLineFollowsRecordingBusyAndPermissions) {
    RecordingCardFixture f;
    ASSERT_TRUE(f.created);
    CaptureCard card(f.library(), f.recording(), f.readiness(), f.busy, f.areas.language);
    card.resize(card.sizeHint());
    auto* status = card.findChild<QLabel*>(QStringLiteral("statusLine"));
    auto* elapsed = card.findChild<QLabel*>(QStringLiteral("elapsedTime"));
    ASSERT_TRUE(status && elapsed);

    // A fresh card is ready to record, and the elapsed time shows zero.
    EXPECT_EQ(status->text(), text(AppText::readyToRecord));
    EXPECT_EQ(elapsed->text(), QStringLiteral("00:00:00"));

    f.setBusy(true);
    EXPECT_EQ(status->text(), text(AppText::processingLocally));
    f.setBusy(false);

    // Missing permissions outrank busy: the status asks for permissions even while busy.
    f.readiness().setCapturePermissions({CapturePermissionValue::denied, CapturePermissionValue::authorized});
    EXPECT_EQ(status->text(), text(AppText::permissionsRequired));
    f.setBusy(true); // busy without permissions still asks for them
    EXPECT_EQ(status->text(), text(AppText::permissionsRequired));
    f.setBusy(false);
    // No sound server: no permission would help, and the line says what is missing.
    f.readiness().setCapturePermissions(
        {CapturePermissionValue::restricted, CapturePermissionValue::restricted});
    // Both permissions restricted reads as no sound server, with its own line rather than the
    // permission request.
    EXPECT_EQ(status->text(), QStringLiteral("No sound server running"));

    f.readiness().setCapturePermissions(
        {CapturePermissionValue::authorized, CapturePermissionValue::authorized});
    // While nothing records, the elapsed field keeps its fixed zero text whatever the elapsed
    // value.
    f.recording().setRecordingElapsed(3725.9);
    EXPECT_EQ(elapsed->text(), QStringLiteral("00:00:00")); // not recording: the fixed text
    f.selectSession(ProcessingState::recording, true);
    EXPECT_TRUE(card.isRecording());
    EXPECT_EQ(status->text(), text(AppText::recording));
    // 3725.9 s is 1 h 2 min 5.9 s, and the fraction is dropped, giving 01:02:05; 3726.2 s then
    // gives 01:02:06.
    EXPECT_EQ(elapsed->text(), QStringLiteral("01:02:05"));
    f.recording().setRecordingElapsed(3726.2);
    EXPECT_EQ(elapsed->text(), QStringLiteral("01:02:06"));
}

// The fixture takes the language identifier, and each card's status line and meter name must come
// out in the matching language.
TEST_F(CaptureCardTest, StatusLineAndLevelMeterNameInEachLanguage) {
    const struct {
        const char* identifier;
        AppLanguage language;
        const char* meterName;
    } cases[] = {{"en-US", AppLanguage::english, "Microphone input level"},
                 {"pt-BR", AppLanguage::portugueseBrazil, "N\u00edvel de entrada do microfone"},
                 {"es-ES", AppLanguage::spanish, "Nivel de entrada del micr\u00f3fono"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        RecordingCardFixture f({c.identifier});
        ASSERT_TRUE(f.created);
        CaptureCard card(f.library(), f.recording(), f.readiness(), f.busy, f.areas.language);
        EXPECT_EQ(card.statusText(), text(AppText::readyToRecord, c.language));
        // The meter is rebuilt with each layout: the name must survive the switch.
        for (const int width : {600, 200}) {
            SCOPED_TRACE(width);
            // 600 and 200 px give the two layouts; when heightForWidth returns nothing usable, 300
            // is used so the resize still happens.
            card.resize(width, card.heightForWidth(width) > 0 ? card.heightForWidth(width) : 300);
            // Lets the layout switch finish before the rebuilt meter is looked up.
            QCoreApplication::processEvents();
            auto* meter = card.findChild<MicrophoneLevelMeter*>(QStringLiteral("levelMeter"));
            ASSERT_TRUE(meter);
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(meter);
            ASSERT_TRUE(accessible);
            EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(c.meterName));
        }
    }
}

TEST_F(CaptureCardTest, RecordButtonStates) {
    RecordingCardFixture f;
    ASSERT_TRUE(f.created);
    CaptureCard card(f.library(), f.recording(), f.readiness(), f.busy, f.areas.language);
    card.resize(card.sizeHint());
    auto* orb = card.findChild<RecordingOrbButton*>(QStringLiteral("recordButton"));
    ASSERT_TRUE(orb);
    auto* spinner = orb->findChild<Spinner*>();
    ASSERT_TRUE(spinner);

    // Nothing selected: the idle orb, no glyph, starts a recording.
    EXPECT_TRUE(orb->isEnabled());
    EXPECT_FALSE(orb->showsStopGlyph());
    // The card is never shown here, so visibility is judged relative to the orb with isVisibleTo.
    EXPECT_FALSE(spinner->isVisibleTo(orb));
    EXPECT_EQ(orb->accessibleName(), text(AppText::startRecording));

    // Without permissions it stays enabled: pressing it asks for them instead.
    f.readiness().setCapturePermissions({CapturePermissionValue::denied, CapturePermissionValue::denied});
    EXPECT_TRUE(orb->isEnabled());

    // Busy: no new recording.
    f.setBusy(true);
    EXPECT_FALSE(orb->isEnabled());
    f.setBusy(false);
    f.readiness().setCapturePermissions(
        {CapturePermissionValue::authorized, CapturePermissionValue::authorized});

    // Another session records while this one is selected.
    const RecordingSession other = f.selectSession(ProcessingState::recording, true);
    // Selecting a completed session leaves the other session recording: the orb may not start a
    // second recording, and the stop action belongs to the recording session only.
    f.selectSession(ProcessingState::complete, false);
    EXPECT_EQ(f.recording().recordingSessionID(), other.id);
    EXPECT_FALSE(card.isRecording());
    EXPECT_FALSE(orb->isEnabled());
    EXPECT_EQ(orb->accessibleName(), text(AppText::startRecording));

    // The selected session records: the stop glyph, enabled.
    f.library().setSelectedSessionID(other.id);
    EXPECT_TRUE(orb->isRecording());
    EXPECT_TRUE(orb->isEnabled());
    EXPECT_TRUE(orb->showsStopGlyph());
    EXPECT_EQ(orb->accessibleName(), text(AppText::stopRecording));

    // Stopping: the white spinner, disabled, the time frozen where the recording road left it.
    f.recording().setRecordingElapsed(65);
    // While stopping, the time stays at the last elapsed value: 65 s shows as 00:01:05.
    f.recording().setIsStoppingRecording(true);
    EXPECT_FALSE(orb->isEnabled());
    EXPECT_TRUE(spinner->isVisibleTo(orb));
    EXPECT_FALSE(orb->showsStopGlyph());
    EXPECT_EQ(card.elapsedText(), QStringLiteral("00:01:05"));
}

// A keyboard user starts with Space and stops with Space: while the orb cannot be pressed it keeps
// the focus, and a key pressed meanwhile presses nothing, neither the orb nor the control after it.
// Once the user moves on, it is disabled until it can be pressed again.
TEST_F(CaptureCardTest, TheOrbKeepsTheFocusWhileItCannotBePressed) {
    struct Case {
        const char* name;
        bool userMovesFocus;
    };
    // Both cases run the same busy period; they differ only in whether focus leaves the orb before
    // it ends.
    for (const Case& c : {Case{"left alone", false}, Case{"moved by the user", true}}) {
        SCOPED_TRACE(c.name);
        RecordingCardFixture f;
        ASSERT_TRUE(f.created);
        QWidget window;
        // Created before and after the card so they sit on either side of it in the focus chain,
        // and the after button would show any key that slipped through.
        auto* before = new QPushButton(QStringLiteral("before"), &window);
        auto* card =
            new CaptureCard(f.library(), f.recording(), f.readiness(), f.busy, f.areas.language, &window);
        auto* after = new QPushButton(QStringLiteral("after"), &window);
        int afterPresses = 0;
        QObject::connect(after, &QPushButton::clicked, [&] { ++afterPresses; });
        card->move(0, 40);
        card->resize(card->sizeHint());
        after->move(0, 40 + card->height());
        window.resize(card->width(), card->height() + 80);
        window.show();
        window.activateWindow();
        // Focus and the focus ring need an active window, so the test waits for it before going
        // on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        auto* orb = card->findChild<RecordingOrbButton*>(QStringLiteral("recordButton"));
        ASSERT_TRUE(orb);
        // Tab focus is used so the focus ring is shown, as for a keyboard user.
        orb->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(FocusRing::isShown(orb));
        int orbPresses = 0;
        QObject::connect(orb, &QAbstractButton::clicked, [&] { ++orbPresses; });

        f.setBusy(true);
        EXPECT_FALSE(orb->isPressable());
        EXPECT_EQ(window.focusWidget(), orb);
        EXPECT_TRUE(FocusRing::isShown(orb));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(orb);
        ASSERT_TRUE(accessible);
        // The orb stays enabled so it keeps the focus, yet its accessible state reports it as
        // disabled.
        EXPECT_TRUE(accessible->state().disabled) << "a screen reader hears it is unavailable";
        QTest::keyClick(orb, Qt::Key_Space);
        QTest::mouseClick(orb, Qt::LeftButton, {}, orb->rect().center());
        EXPECT_EQ(orbPresses, 0);
        EXPECT_EQ(afterPresses, 0);
        EXPECT_EQ(window.focusWidget(), orb);

        // Once focus has left, nothing needs to keep the orb enabled, so it becomes disabled until
        // it can be pressed.
        if (c.userMovesFocus) {
            before->setFocus(Qt::TabFocusReason);
            EXPECT_FALSE(orb->isEnabled()) << "left behind, it is disabled like any such button";
        }
        f.setBusy(false);
        ASSERT_TRUE(orb->isEnabled());
        EXPECT_TRUE(orb->isPressable());
        EXPECT_FALSE(accessible->state().disabled);
        if (c.userMovesFocus) {
            EXPECT_EQ(window.focusWidget(), before);
        } else {
            // Left alone, the orb still has the focus after the busy period and a second Space
            // presses it once.
            EXPECT_EQ(window.focusWidget(), orb);
            QTest::keyClick(orb, Qt::Key_Space);
            EXPECT_EQ(orbPresses, 1) << "pressable again, Space presses it";
        }
    }
}

TEST_F(CaptureCardTest, PressingTheOrbWithoutPermissionsOpensTheGuide) {
    RecordingCardFixture f;
    ASSERT_TRUE(f.created);
    // What readiness reads at every refresh, too.
    f.areas.permissions = {CapturePermissionValue::denied, CapturePermissionValue::denied};
    f.readiness().refreshPermissions();
    CaptureCard card(f.library(), f.recording(), f.readiness(), f.busy, f.areas.language);
    card.resize(card.sizeHint());
    card.show();
    auto* orb = card.findChild<RecordingOrbButton*>(QStringLiteral("recordButton"));
    ASSERT_TRUE(orb && orb->isEnabled());
    // The orb is enabled without permissions, so the click reaches it; the guide opens later,
    // hence the wait, and no session, recording or busy state is started.
    QTest::mouseClick(orb, Qt::LeftButton, {}, orb->rect().center());
    EXPECT_TRUE(test::waitUntil([&] { return f.readiness().showPermissionGuide(); }));
    EXPECT_TRUE(f.library().sessions().empty());
    EXPECT_FALSE(f.recording().recordingSessionID().has_value());
    EXPECT_FALSE(f.areas.isBusy());
}

TEST_F(CaptureCardTest, OrbScaleTable) {
    struct Case {
        bool recording, pulse, hovered, reduceMotion;
        double scale;
    };
    // Pulse adds 0.025 only while recording, hover adds 0.014 whether recording or not, and
    // together they add: 1 + 0.025 + 0.014 = 1.039, not 1.025 × 1.014; reduce motion keeps 1.0 in
    // every case.
    const Case cases[] = {
        {false, false, false, false, 1.0}, {false, true, false, false, 1.0},
        {false, true, true, false, 1.014}, {true, false, false, false, 1.0},
        {true, true, false, false, 1.025}, {true, false, true, false, 1.014},
        {true, true, true, false, 1.039},  {true, true, true, true, 1.0},
        {false, false, true, true, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.recording << c.pulse << c.hovered << c.reduceMotion);
        EXPECT_NEAR(RecordingOrbButton::orbScale(c.recording, c.pulse, c.hovered, c.reduceMotion), c.scale,
                    1e-12);
    }
    // The style's press: shrinks while pressed, never under reduce motion.
    EXPECT_DOUBLE_EQ(OrbButtonStyle::makeBody(true, false).scale(), 0.968);
    EXPECT_DOUBLE_EQ(OrbButtonStyle::makeBody(true, true).scale(), 1.0);
    EXPECT_DOUBLE_EQ(OrbButtonStyle::makeBody(false, false).scale(), 1.0);
}

TEST_F(CaptureCardTest, GlassFillsItsSlotWithTheShadowBeneathIt) {
    RecordingCardFixture f;
    ASSERT_TRUE(f.created);
    QWidget column;
    column.resize(900, 400);
    auto* card =
        new CaptureCard(f.library(), f.recording(), f.readiness(), f.busy, f.areas.language, &column);
    card->setGeometry(40, 30, 700, card->heightForWidth(700));
    column.show();
    // The panel is the card's whole rectangle, so it lines up with the cards around it.
    EXPECT_EQ(card->panelRect(), QRectF(card->rect()));
    QWidget* shadow = card->shadow();
    ASSERT_TRUE(shadow);
    // The shadow is the card's sibling, not its child, so it can reach past the card's edges, and
    // it lets the mouse through.
    EXPECT_EQ(shadow->parentWidget(), &column);
    EXPECT_TRUE(shadow->geometry().contains(card->geometry()));
    EXPECT_GT(shadow->geometry().bottom(), card->geometry().bottom());
    EXPECT_TRUE(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Beneath the card: the card comes later among the column's children.
    const QObjectList children = column.children();
    // Earlier siblings are painted first, so the shadow's lower index puts it beneath the card.
    EXPECT_LT(children.indexOf(shadow), children.indexOf(card));

    // Moving, hiding and showing the card carry the shadow along, and deleting the card deletes
    // the shadow too.
    card->move(60, 50);
    EXPECT_TRUE(shadow->geometry().contains(card->geometry()));
    card->hide();
    EXPECT_FALSE(shadow->isVisible());
    card->show();
    EXPECT_TRUE(shadow->isVisible());
    const QPointer<QWidget> watched(shadow);
    delete card;
    EXPECT_TRUE(watched.isNull());
}

TEST_F(CaptureCardTest, OrbPulsesOnceShownOnlyWhileRecordingAndHoverFollowsTheCard) {
    RecordingCardFixture f;
    ASSERT_TRUE(f.created);
    CaptureCard card(f.library(), f.recording(), f.readiness(), f.busy, f.areas.language);
    card.resize(card.sizeHint());
    auto* orb = card.recordButton();
    // The pulse starts only once the card is shown, and it only ticks while recording.
    EXPECT_FALSE(orb->pulse());
    card.show();
    EXPECT_TRUE(orb->pulse());
    EXPECT_FALSE(orb->isPulseTicking()); // not recording: nothing moves
    f.selectSession(ProcessingState::recording, true);
    EXPECT_TRUE(orb->isPulseTicking());
    EXPECT_DOUBLE_EQ(orb->orbScale(), 1.025);
    // Minimizing and restoring change the window state asynchronously, so each change is polled:
    // the pulse stops while minimized and resumes once shown again.
    card.showMinimized();
    EXPECT_TRUE(test::waitUntil([&] { return !orb->isPulseTicking(); }));
    card.showNormal();
    EXPECT_TRUE(test::waitUntil([&] { return orb->isPulseTicking(); }));

    // Disabled button, enabled card: the hover still counts.
    f.recording().setIsStoppingRecording(true);
    ASSERT_FALSE(orb->isEnabled());
    // Hover is sent directly to the disabled orb; with the card enabled it still counts, so the
    // scale is 1.025 + 0.014 = 1.039.
    QEnterEvent enter(QPointF(46, 46), QPointF(46, 46), QPointF(46, 46));
    QCoreApplication::sendEvent(orb, &enter);
    EXPECT_TRUE(orb->isHovered());
    EXPECT_DOUBLE_EQ(orb->orbScale(), 1.039);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(orb, &leave);
    EXPECT_FALSE(orb->isHovered());

    // A disabled card ignores it.
    card.setEnabled(false);
    QCoreApplication::sendEvent(orb, &enter);
    EXPECT_FALSE(orb->isHovered());
    card.setEnabled(true);

    // The second flag turns on reduce motion: the pulse stops, and both the computed and painted
    // scale drop to 1.0.
    Theme::instance().setAppearance(AppAppearanceScheme::light, true);
    EXPECT_FALSE(orb->isPulseTicking());
    EXPECT_DOUBLE_EQ(orb->orbScale(), 1.0);
    EXPECT_DOUBLE_EQ(orb->paintedScale(), 1.0);
}

TEST_F(CaptureCardTest, WideExactlyAtTheIdealWidthElseStackedWithAFreshOrb) {
    RecordingCardFixture f;
    ASSERT_TRUE(f.created);
    CaptureCard card(f.library(), f.recording(), f.readiness(), f.busy, f.areas.language);
    // 208 + 24 + 92 + 24 + 150 = 498 px of content, 208 of them the picker's width;
    // cardWidthForContent turns that into the card width at which the wide row first fits.
    EXPECT_EQ(card.wideLayoutIdealWidth(), 208 + 24 + 92 + 24 + 150);
    const int wideWidth = card.cardWidthForContent(card.wideLayoutIdealWidth());
    card.resize(wideWidth, card.heightForWidth(wideWidth));
    card.show();
    ASSERT_TRUE(card.isWideLayout());
    auto* picker = card.microphonePicker();
    auto* orb = card.recordButton();
    // Side by side: menu, orb, status, left to right, on one row.
    EXPECT_LT(picker->geometry().right(), orb->geometry().left());
    EXPECT_LT(orb->geometry().right(),
              card.findChild<QLabel*>(QStringLiteral("statusLine"))->geometry().left());
    EXPECT_EQ(picker->width(), 208);

    const QPointer<RecordingOrbButton> oldOrb(orb);
    const QPointer<MicrophonePicker> oldPicker(picker);
    // One pixel narrower switches to the stacked layout, and the orb and picker are new widgets,
    // so pointers kept from the wide layout become null.
    card.resize(wideWidth - 1, card.heightForWidth(wideWidth - 1));
    EXPECT_FALSE(card.isWideLayout());
    EXPECT_TRUE(oldOrb.isNull());
    EXPECT_TRUE(oldPicker.isNull());
    ASSERT_TRUE(card.recordButton() && card.microphonePicker());
    EXPECT_LT(card.recordButton()->geometry().bottom(), card.microphonePicker()->geometry().top());
    // Stacked, the orb sits above the picker, so the card needs more height than at the wide
    // width.
    EXPECT_GT(card.heightForWidth(wideWidth - 1), card.heightForWidth(wideWidth));

    // A wide card keeps its row at most 640 wide, in the middle.
    card.resize(1400, card.heightForWidth(1400));
    ASSERT_TRUE(card.isWideLayout());
    const QRect row = card.microphonePicker()->geometry().united(
        card.findChild<QLabel*>(QStringLiteral("statusLine"))->geometry());
    EXPECT_LE(row.width(), 640);
    EXPECT_NEAR(row.center().x(), card.panelRect().center().x(), 2);
}

TEST_F(CaptureCardTest, MicrophoneMenuItems) {
    ReadinessAlone area(withOneMicrophone());
    AppReadiness& readiness = *area.readiness;
    readiness.setSelectedMicrophoneID(QStringLiteral("mic-1"));
    QMenu menu;
    MicrophoneMenu::populate(menu, readiness);
    const QList<QAction*> actions = menu.actions();
    // Four entries in order: system default, the one microphone, a separator, and refresh inputs.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), text(AppText::systemDefault));
    EXPECT_FALSE(actions[0]->isChecked());
    // Action text treats a single ampersand as a shortcut marker, so the name appears with it
    // doubled and still shows as written.
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Mic <b>&&</b> 2")); // shown as written
    EXPECT_TRUE(actions[1]->isChecked());
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), text(AppText::refreshInputs));

    // Choosing system default stores the "system-default" ID.
    actions[0]->trigger();
    EXPECT_EQ(readiness.selectedMicrophoneID(), QStringLiteral("system-default"));

    // Refresh re-reads the inputs, then the permissions.
    area.microphones.push_back({"mic-0", "A headset", false});
    area.permissions = {CapturePermissionValue::denied, CapturePermissionValue::authorized};
    actions[3]->trigger();
    ASSERT_EQ(readiness.audioInputs().size(), 3u);
    EXPECT_EQ(readiness.capturePermissions().microphone, CapturePermissionValue::denied);
}

// A sound server that went away and came back shows as soon as the user asks for the inputs again,
// not at the monitor's next try.
TEST_F(CaptureCardTest, RefreshInputsLooksForTheSoundServerAtOnce) {
    // The fake monitor counts each time it is asked to look for the sound server.
    auto monitor = std::make_shared<test::FakeSoundServerMonitor>();
    ReadinessAlone area({.monitor = monitor});
    QMenu menu;
    MicrophoneMenu::populate(menu, *area.readiness);
    QAction* refresh = menu.findChild<QAction*>(QStringLiteral("refreshInputs"));
    ASSERT_NE(refresh, nullptr);

    monitor->devices = {{"mic-2", "A headset", false}};
    // One refresh asks the monitor to look once and re-reads the inputs: one device gives a count
    // of 2.
    refresh->trigger();
    EXPECT_EQ(monitor->looksAsked, 1);
    EXPECT_EQ(area.readiness->audioInputs().size(), 2u) << "the inputs were read again";
}

TEST_F(CaptureCardTest, PickerLabelFallsBackToSystemDefaultInTheAreasLanguage) {
    for (const auto& [identifier, language] :
         {std::pair{"en-US", AppLanguage::english}, std::pair{"pt-BR", AppLanguage::portugueseBrazil},
          std::pair{"es-ES", AppLanguage::spanish}}) {
        SCOPED_TRACE(identifier);
        ReadinessAlone area(withOneMicrophone(identifier));
        AppReadiness& readiness = *area.readiness;
        MicrophonePicker picker(readiness);
        readiness.setSelectedMicrophoneID(QStringLiteral("mic-1"));
        // The picker's label is not action text, so the name keeps its single ampersand.
        EXPECT_EQ(picker.label(), QStringLiteral("Mic <b>&</b> 2"));
        // An ID that is not listed falls back to system default in the area's language, and the
        // menu then checks no entry at all.
        readiness.setSelectedMicrophoneID(QStringLiteral("unplugged"));
        EXPECT_EQ(picker.label(), text(AppText::systemDefault, language));
        QMenu menu;
        MicrophoneMenu::populate(menu, readiness);
        for (QAction* action : menu.actions()) {
            EXPECT_FALSE(action->isChecked()) << action->text().toStdString();
        }
    }
}

TEST_F(CaptureCardTest, PickerDisabledWhileRecordingOrWithoutTheMicrophone) {
    RecordingCardFixture f;
    ASSERT_TRUE(f.created);
    CaptureCard card(f.library(), f.recording(), f.readiness(), f.busy, f.areas.language);
    auto* picker = card.findChild<MicrophonePicker*>(QStringLiteral("microphonePicker"));
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->isEnabled());
    const RecordingSession session = f.selectSession(ProcessingState::recording, true);
    // Recording disables the picker, stopping enables it again, and clearing the recording session
    // keeps it enabled.
    EXPECT_FALSE(picker->isEnabled());
    f.recording().setIsStoppingRecording(true); // the capture is being saved: choose again
    EXPECT_TRUE(picker->isEnabled());
    f.recording().setIsStoppingRecording(false);
    f.recording().setRecordingSessionID(std::nullopt);
    EXPECT_TRUE(picker->isEnabled());

    // The system-audio mode leaves the microphone out, so the picker is disabled and a hover gives
    // the muted look with no growth.
    f.readiness().setSelectedSourceMode(SourceMode::systemAudio);
    EXPECT_FALSE(picker->isEnabled());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(picker, &enter);
    const MicrophonePicker::Look muted = picker->look();
    EXPECT_DOUBLE_EQ(muted.opacity, 0.68);
    EXPECT_DOUBLE_EQ(muted.fillOpacity, 0.52);
    EXPECT_DOUBLE_EQ(muted.strokeOpacity, 0.5);
    EXPECT_DOUBLE_EQ(muted.scale, 1.0);
    EXPECT_TRUE(muted.mutedText);
    EXPECT_DOUBLE_EQ(picker->paintedScale(), 1.0);

    // The hover sent earlier is still in effect, so back in microphone mode the picker shows the
    // hovered look at scale 1.006.
    f.readiness().setSelectedSourceMode(SourceMode::microphone);
    const MicrophonePicker::Look hovered = picker->look();
    EXPECT_DOUBLE_EQ(hovered.opacity, 1.0);
    EXPECT_DOUBLE_EQ(hovered.fillOpacity, 1.22);
    EXPECT_DOUBLE_EQ(hovered.strokeOpacity, 1.2);
    EXPECT_DOUBLE_EQ(hovered.scale, 1.006);
    // The static lookFor gives looks without a widget: these two flag sets give scale 1.0 and fill
    // opacity 1.0.
    EXPECT_DOUBLE_EQ(MicrophonePicker::lookFor(true, true, true).scale, 1.0);
    EXPECT_DOUBLE_EQ(MicrophonePicker::lookFor(true, false, false).fillOpacity, 1.0);
    (void)session;
}

// From the keyboard the input picker opens as a desktop's combo box does: each opening key opens its
// list on the chosen input, or on the first when the chosen one is no longer listed, with the keyboard
// in the list, and Escape gives the keyboard back to the picker. Muted, while the mode leaves the
// microphone out, it opens nothing.
TEST_F(CaptureCardTest, TheInputPickerOpensFromTheKeyboardOnTheChosenInput) {
    RecordingCardFixture f;
    ASSERT_TRUE(f.created);
    CaptureCard card(f.library(), f.recording(), f.readiness(), f.busy, f.areas.language);
    card.resize(card.sizeHint());
    card.show();
    QApplication::setActiveWindow(&card);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
    auto* picker = card.findChild<QToolButton*>(QStringLiteral("microphonePicker"));
    ASSERT_TRUE(picker);

    // An unlisted choice opens on the first entry, system default, unchecked; a listed choice
    // opens on itself, checked, with its name in action form.
    const struct {
        const char* name;
        const char* chosen;
        QString startsOn;
        bool checked;
    } choices[] = {
        {"a listed input", "mic-1", QStringLiteral("Mic <b>&&</b> 2"), true},
        {"an input no longer listed", "unplugged", text(AppText::systemDefault), false},
    };
    for (const auto& choice : choices) {
        f.readiness().setSelectedMicrophoneID(QString::fromLatin1(choice.chosen));
        for (const test::PickerKey& key : test::pickerKeys()) {
            SCOPED_TRACE(std::string(choice.name) + ", " + key.name);
            // For each opening key: the list opens on the expected entry with the keyboard inside
            // it, the entry rather than the picker reports focus, and Escape gives the keyboard
            // back to the picker.
            const test::OpenedList list = test::openWithKey(*picker, key);
            ASSERT_TRUE(list.opened);
            EXPECT_EQ(list.activePath, QStringList{choice.startsOn});
            EXPECT_EQ(list.activeChecked, choice.checked);
            EXPECT_TRUE(list.itemHadKeyboard);
            EXPECT_TRUE(list.itemSaidFocused);
            EXPECT_FALSE(list.pickerSaidFocused);
            EXPECT_TRUE(list.keyboardBack);
        }
        // An assistive tool's press opens it the same way, once its call has been answered.
        SCOPED_TRACE(std::string(choice.name) + ", an assistive tool's press");
        // The assistive press must return before any popup opens; the list appears only once
        // posted events are delivered.
        const test::OpenedList pressed = test::openWith(*picker, [&] {
            QAccessible::queryAccessibleInterface(picker)->actionInterface()->doAction(
                QAccessibleActionInterface::pressAction());
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the call is answered first";
            QCoreApplication::sendPostedEvents();
        });
        ASSERT_TRUE(pressed.opened);
        EXPECT_EQ(pressed.activePath, QStringList{choice.startsOn});
        EXPECT_TRUE(pressed.keyboardBack);
    }

    // Muted in system-audio mode, the picker opens nothing from any key.
    f.readiness().setSelectedSourceMode(SourceMode::systemAudio);
    ASSERT_FALSE(picker->isEnabled());
    for (const test::PickerKey& key : test::pickerKeys()) {
        SCOPED_TRACE(key.name);
        EXPECT_FALSE(test::openWithKey(*picker, key).opened);
    }
}

TEST_F(CaptureCardTest, LevelMeterValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> levels;
        bool active;
        QString value;
    };
    // Levels map to a rounded percentage clamped to 0–100: 0.125 gives 13%, 0.375 gives 38%, 0.004
    // gives 0%, −0.2 gives 0% and 1.7 gives 100%; an inactive meter, no levels, or a NaN beside
    // 0.5 all give 0%.
    const Case cases[] = {
        {{0.3, 1.7}, true, "100%"}, {{-0.2}, true, "0%"}, {{0.125}, true, "13%"}, {{0.5, nan}, true, "0%"},
        {{}, true, "0%"},           {{0.9}, false, "0%"}, {{0.004}, true, "0%"},  {{0.375}, true, "38%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        MicrophoneLevelMeter meter(c.levels, c.active);
        EXPECT_EQ(meter.accessibleValue(), c.value);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&meter);
        ASSERT_TRUE(accessible);
        // The accessible value matches the meter's own text, so a screen reader hears the same
        // percentage.
        EXPECT_EQ(accessible->text(QAccessible::Value), c.value);
    }
}

TEST_F(CaptureCardTest, LevelMeterFillSpringsEvenUnderReduceMotion) {
    // Reduce motion is on, yet the fill still moves toward a new level rather than jumping.
    Theme::instance().setAppearance(AppAppearanceScheme::light, true);
    MicrophoneLevelMeter meter({0.0}, true);
    meter.resize(208, 8);
    meter.show();
    meter.setLevels({0.8}, true);
    EXPECT_LT(meter.paintedLevel(), 0.8); // moving, not taken at once
    // The fill reaches 0.8 within 3000 ms and then stops requesting frames.
    EXPECT_TRUE(test::waitUntil([&] { return std::abs(meter.paintedLevel() - 0.8) < 1e-9; }, 3000ms));
    EXPECT_FALSE(meter.isAnimating()); // settled: no more frames
    // Going inactive sets the displayed level to 0 at once.
    meter.setLevels({0.8}, false);
    EXPECT_DOUBLE_EQ(meter.displayedLevel(), 0.0);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
