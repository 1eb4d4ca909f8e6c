/*
 * Tests KeyboardShortcutHost, which runs a callback when its letter is pressed with at least its
 * modifiers inside the window it is parented to. The fixture puts a line edit named "search" in
 * each of two windows and puts two hosts on the main window, each bumping its own counter. A
 * KeyCounter on the other window's edit checks that keys pressed there still arrive. Each test
 * presses keys with QTest and compares the counters and the edit text.
 */
#include "support/GuiApp.h"
#include "ui/controls/KeyboardShortcutHost.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// Counts presses of letter keys that reach a widget (QTest also presses the modifier keys).
class KeyCounter : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Only A–Z are counted because QTest also sends the modifier presses; Ctrl+Alt+R sends
            // Control, Alt and R, which counts as 1.
            presses += key >= Qt::Key_A && key <= Qt::Key_Z ? 1 : 0;
        }
        // Returning false lets every event go on to the edit, so the filter only observes.
        return false;
    }
};

class KeyboardShortcutHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::guiApp(); }

    void SetUp() override {
        for (auto* window : {&m_main, &m_other}) {
            auto* layout = new QVBoxLayout(window);
            auto* edit = new QLineEdit(window);
            edit->setObjectName(QStringLiteral("search"));
            layout->addWidget(edit);
        }
        // Parented to m_main, so the tests expect it to act only on keys in that window.
        m_find = new KeyboardShortcutHost(
            QStringLiteral("f"), Qt::ControlModifier, [this] { ++m_finds; }, &m_main);
        m_readiness = new KeyboardShortcutHost(
            QStringLiteral("r"), Qt::ControlModifier | Qt::AltModifier, [this] { ++m_toggles; }, &m_main);
        m_main.show();
        m_other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_main));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_other));
        mainEdit()->setFocus();
        // Each window keeps its own focus widget, so both edits can hold focus at once.
        otherEdit()->setFocus();
        otherEdit()->installEventFilter(&m_otherKeys);
    }

    QLineEdit* mainEdit() { return m_main.findChild<QLineEdit*>(QStringLiteral("search")); }
    QLineEdit* otherEdit() { return m_other.findChild<QLineEdit*>(QStringLiteral("search")); }

    QWidget m_main;
    QWidget m_other;
    KeyboardShortcutHost* m_find = nullptr;
    KeyboardShortcutHost* m_readiness = nullptr;
    int m_finds = 0;
    int m_toggles = 0;
    KeyCounter m_otherKeys;
};

TEST_F(KeyboardShortcutHostTest, MatchesInItsOwnWindowWithExtraModifiers) {
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int finds;
        int toggles;
    } cases[] = {
        {"Ctrl+F", Qt::Key_F, Qt::ControlModifier, 1, 0},
        {"Ctrl+Shift+F", Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, 1, 0},
        {"Ctrl+Alt+F", Qt::Key_F, Qt::ControlModifier | Qt::AltModifier, 1, 0},
        {"F alone", Qt::Key_F, Qt::NoModifier, 0, 0},
        {"Ctrl+G", Qt::Key_G, Qt::ControlModifier, 0, 0},
        {"Ctrl+Alt+R", Qt::Key_R, Qt::ControlModifier | Qt::AltModifier, 0, 1},
        {"Ctrl+R", Qt::Key_R, Qt::ControlModifier, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both counters are reset so that each row's expected counts stand alone.
        m_finds = 0;
        m_toggles = 0;
        mainEdit()->clear();
        QTest::keyClick(mainEdit(), c.key, c.modifiers);
        EXPECT_EQ(m_finds, c.finds);
        EXPECT_EQ(m_toggles, c.toggles);
    }
}

TEST_F(KeyboardShortcutHostTest, ConsumedPressNeverReachesTheLineEdit) {
    // Extra Shift still matches Ctrl+F, so the host fires.
    QTest::keyClick(mainEdit(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(m_finds, 1);
    // The edit stays empty because the host consumed the matched press.
    EXPECT_EQ(mainEdit()->text(), QString());
    QTest::keyClick(mainEdit(), Qt::Key_F);
    // A plain F matches no host, so the edit types it.
    EXPECT_EQ(m_finds, 1);
    EXPECT_EQ(mainEdit()->text(), QStringLiteral("f"));
}

TEST_F(KeyboardShortcutHostTest, OtherWindowGetsTheKeys) {
    QTest::keyClick(otherEdit(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(otherEdit(), Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(m_finds, 0);
    EXPECT_EQ(m_toggles, 0);
    // 2 means both the F and the R reached the other window's edit.
    EXPECT_EQ(m_otherKeys.presses, 2);
}

TEST_F(KeyboardShortcutHostTest, HiddenOrDestroyedHostWatchesNothing) {
    // Hiding stops the watching, and show() restarts it.
    m_find->hide();
    EXPECT_FALSE(m_find->isWatching());
    QTest::keyClick(mainEdit(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(m_finds, 0);
    m_find->show();
    EXPECT_TRUE(m_find->isWatching());
    QTest::keyClick(mainEdit(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(m_finds, 1);
    // After deletion the fixture never uses m_find again, and a further Ctrl+F leaves the count at
    // 1.
    delete m_find;
    QTest::keyClick(mainEdit(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(m_finds, 1);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
