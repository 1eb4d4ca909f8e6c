// Where the keyboard goes when the control that has it is disabled for a while (a button whose work
// runs), when what holds that control goes away with it, or when an alert over its window closes: back
// to that control, else to its neighbour in its pane, never round to the window's first control.
#include "ui/controls/FocusReturn.h"

#include "support/GuiApp.h"
#include "support/WaitUntil.h"
#include "ui/controls/FocusKeeper.h"
#include "ui/controls/FocusRing.h"
#include "ui/controls/ModalAlert.h"
#include "ui/controls/ReadingOrder.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// A window that tabs in reading order, as the program's windows do, with two panes side by side:
// "a1", "a2" on the left, "b1", "b2", "b3" on the right.
class ReadingWindow : public QWidget {
public:
    ReadingWindow() {
        auto* panes = new QHBoxLayout(this);
        for (const auto& [pane, names] : {std::pair{"paneA", QStringList{"a1", "a2"}},
                                          std::pair{"paneB", QStringList{"b1", "b2", "b3"}}}) {
            auto* holder = new QWidget(this);
            holder->setObjectName(QString::fromLatin1(pane));
            auto* column = new QVBoxLayout(holder);
            for (const QString& name : names) {
                auto* button = new QPushButton(name, holder);
                button->setObjectName(name);
                button->setFocusPolicy(Qt::StrongFocus);
                column->addWidget(button);
                m_buttons[name] = button;
            }
            panes->addWidget(holder);
        }
        resize(400, 240);
    }

    QPushButton* button(const char* name) { return m_buttons.at(QString::fromLatin1(name)); }

protected:
    bool focusNextPrevChild(bool next) override {
        return ReadingOrder::moveFocus(this, next) || QWidget::focusNextPrevChild(next);
    }

private:
    std::map<QString, QPointer<QPushButton>> m_buttons;
};

std::string nameOf(const QWidget* widget) {
    return widget == nullptr ? "(nothing)" : widget->objectName().toStdString();
}

class FocusReturnTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiApp();
        FocusKeeper::install();
        ASSERT_NO_FATAL_FAILURE(openWindow());
    }

    // A new reading window, shown and active.
    void openWindow() {
        m_window = std::make_unique<ReadingWindow>();
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }

    void focus(const char* name) {
        m_window->button(name)->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), m_window->button(name));
    }

    // A holder of two controls, "x1" and "x2", in the right-hand pane: after "b1", or after "b3" as
    // the pane's last.
    QWidget& addBox(bool last) {
        QWidget* pane = m_window->findChild<QWidget*>(QStringLiteral("paneB"));
        auto* box = new QWidget(pane);
        box->setObjectName(QStringLiteral("box"));
        auto* column = new QVBoxLayout(box);
        for (const char* name : {"x1", "x2"}) {
            auto* button = new QPushButton(QString::fromLatin1(name), box);
            button->setObjectName(QString::fromLatin1(name));
            column->addWidget(button);
        }
        static_cast<QVBoxLayout*>(pane->layout())->insertWidget(last ? 3 : 1, box);
        box->show();
        QApplication::processEvents();
        return *box;
    }

    // Where the window's keyboard is: where it goes back to while an alert has it.
    std::string keyboard() const { return nameOf(m_window->focusWidget()); }

    std::unique_ptr<ReadingWindow> m_window;
};

// A disabled control hands the keyboard to its nearest neighbour in its pane and takes it back once
// it is enabled again, unless the user has moved on meanwhile.
TEST_F(FocusReturnTest, ADisabledControlHandsTheKeyboardToItsNeighbourAndTakesItBack) {
    struct Case {
        const char* what;
        const char* focused;
        std::function<void(ReadingWindow&)> busy;
        const char* meanwhile;
        std::function<void(ReadingWindow&)> done;
        const char* after;
    };
    const auto enable = [](std::vector<const char*> names, bool enabled) {
        return [names, enabled](ReadingWindow& window) {
            for (const char* name : names) {
                window.button(name)->setEnabled(enabled);
            }
        };
    };
    const Case cases[] = {
        {"the next in its pane", "b2", enable({"b2"}, false), "b3", enable({"b2"}, true), "b2"},
        {"the last of its pane: the one before", "b3", enable({"b3"}, false), "b2", enable({"b3"}, true),
         "b3"},
        {"two side by side, enabled again in that order", "b2", enable({"b2", "b3"}, false), "b1",
         enable({"b2", "b3"}, true), "b2"},
        {"two side by side, enabled again the other way round", "b2", enable({"b2", "b3"}, false), "b1",
         enable({"b3", "b2"}, true), "b2"},
        {"the user moved on meanwhile", "b2", enable({"b2"}, false), "b3",
         [](ReadingWindow& window) {
             window.button("a2")->setFocus(Qt::MouseFocusReason);
             window.button("b2")->setEnabled(true);
         },
         "a2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"a1", "a2", "b1", "b2", "b3"}) {
            m_window->button(name)->setEnabled(true);
        }
        focus(c.focused);
        c.busy(*m_window);
        EXPECT_EQ(keyboard(), c.meanwhile);
        c.done(*m_window);
        EXPECT_EQ(keyboard(), c.after);
        EXPECT_EQ(QApplication::focusWidget(), m_window->focusWidget());
    }
}

// What holds the control that has the keyboard goes away with it: Qt leaves the keyboard nowhere, and
// it goes to the nearest control of the same pane instead; a control that was only disabled takes it
// back once it is enabled again.
TEST_F(FocusReturnTest, AHolderThatGoesWithTheKeyboardInsideHandsItToTheNearestControl) {
    struct Case {
        const char* what;
        bool last;
        std::function<void(QWidget&)> away;
        const char* meanwhile;
        std::function<void(QWidget&)> back;
        const char* after;
    };
    const auto disable = [](QWidget& box) { box.setEnabled(false); };
    const auto enable = [](QWidget& box) { box.setEnabled(true); };
    const auto remove = [](QWidget& box) { delete &box; };
    const auto nothing = [](QWidget&) {};
    const Case cases[] = {
        {"disabled, then enabled again", false, disable, "b2", enable, "x2"},
        {"disabled as its pane's last: the one before", true, disable, "b3", enable, "x2"},
        {"hidden, then shown again", false, [](QWidget& box) { box.hide(); }, "b2",
         [](QWidget& box) { box.show(); }, "b2"},
        {"deleted", false, remove, "b2", nothing, "b2"},
        {"deleted as its pane's last", true, remove, "b3", nothing, "b3"},
        {"deleted later, the way a leaving card goes", false, [](QWidget& box) { box.deleteLater(); }, "b2",
         nothing, "b2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(openWindow());
        const QPointer<QWidget> box = &addBox(c.last);
        box->findChild<QWidget*>(QStringLiteral("x2"))->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(keyboard(), "x2");

        c.away(*box);
        EXPECT_TRUE(test::waitUntil([&] { return keyboard() == c.meanwhile; })) << "on " << keyboard();
        EXPECT_EQ(QApplication::focusWidget(), m_window->focusWidget());
        if (box != nullptr) {
            c.back(*box);
        }
        EXPECT_TRUE(test::waitUntil([&] { return keyboard() == c.after; })) << "on " << keyboard();
    }
}

// The keyboard that went nowhere while another window was active comes back near where it was when
// the window is active again, instead of on the window's first control.
TEST_F(FocusReturnTest, AWindowActiveAgainGetsTheKeyboardNearWhereItWent) {
    QWidget& box = addBox(false);
    box.findChild<QWidget*>(QStringLiteral("x2"))->setFocus(Qt::TabFocusReason);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    delete &box;
    ASSERT_EQ(m_window->focusWidget(), nullptr);
    QApplication::setActiveWindow(m_window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    EXPECT_EQ(nameOf(QApplication::focusWidget()), "b2");
}

// A control that showed the focus ring and was disabled while an alert had the keyboard comes back
// with its ring once it is enabled again.
TEST_F(FocusReturnTest, AControlDisabledUnderAnAlertComesBackWithItsRing) {
    QPushButton* b2 = m_window->button("b2");
    FocusRing::track(b2);
    b2->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(FocusRing::isShown(b2));

    auto* alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Alert"), QStringLiteral("Failed"),
                                  QMessageBox::Ok, m_window.get());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    ModalAlert::open(alert);
    ASSERT_TRUE(test::waitUntil([&] { return alert->isActiveWindow(); })) << "the alert has the keyboard";
    b2->setEnabled(false);
    alert->accept();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == m_window->button("b3"); }));

    b2->setEnabled(true);
    EXPECT_EQ(QApplication::focusWidget(), b2);
    EXPECT_TRUE(FocusRing::isShown(b2));
}

// Whatever becomes of the control that had the keyboard while an alert is open, closing the alert
// gives the keyboard back to it or to its nearest neighbour.
TEST_F(FocusReturnTest, AnAlertGivesTheKeyboardBackToTheControlThatHadItOrItsNeighbour) {
    struct Case {
        const char* what;
        std::function<void(ReadingWindow&)> meanwhile;
        const char* after;
    };
    const Case cases[] = {
        {"nothing", [](ReadingWindow&) {}, "b2"},
        {"it was disabled", [](ReadingWindow& window) { window.button("b2")->setEnabled(false); }, "b3"},
        {"it was disabled and enabled again",
         [](ReadingWindow& window) {
             window.button("b2")->setEnabled(false);
             window.button("b2")->setEnabled(true);
         },
         "b2"},
        {"it was hidden", [](ReadingWindow& window) { window.button("b2")->hide(); }, "b3"},
        {"it went", [](ReadingWindow& window) { delete window.button("b2"); }, "b3"},
        {"it and the next went",
         [](ReadingWindow& window) {
             delete window.button("b2");
             delete window.button("b3");
         },
         "b1"},
        {"its pane was emptied",
         [](ReadingWindow& window) {
             for (const char* name : {"b1", "b2", "b3"}) {
                 delete window.button(name);
             }
         },
         "a2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(openWindow());
        focus("b2");

        auto* alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Alert"), QStringLiteral("Failed"),
                                      QMessageBox::Ok, m_window.get());
        alert->setAttribute(Qt::WA_DeleteOnClose);
        ModalAlert::open(alert);
        ASSERT_TRUE(test::waitUntil([&] { return alert->isActiveWindow(); })) << "the alert has the keyboard";
        c.meanwhile(*m_window);
        alert->accept();
        EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == m_window->focusWidget(); }));
        EXPECT_EQ(nameOf(QApplication::focusWidget()), c.after);
    }
}

// An alert that opens over a window whose keyboard is nowhere at that moment (its control went in the
// same turn, or while another window was active) gives it back near where it last was, not to the
// window's first control.
TEST_F(FocusReturnTest, AnAlertOverAWindowWithNoFocusedControlGivesTheKeyboardBackNearItsLastPlace) {
    struct Case {
        const char* what;
        bool otherWindowActive;
    };
    const Case cases[] = {
        {"the control went in the turn the alert opened", false},
        {"the control went while another window was active", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(openWindow());
        focus("b2");
        QWidget other;
        if (c.otherWindowActive) {
            other.show();
            QApplication::setActiveWindow(&other);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        }

        delete m_window->button("b2");
        ASSERT_EQ(m_window->focusWidget(), nullptr);
        auto* alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Alert"), QStringLiteral("Failed"),
                                      QMessageBox::Ok, m_window.get());
        alert->setAttribute(Qt::WA_DeleteOnClose);
        ModalAlert::open(alert);
        ASSERT_TRUE(test::waitUntil([&] { return alert->isActiveWindow(); })) << "the alert has the keyboard";
        alert->accept();
        EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == m_window->button("b3"); }))
            << "on " << nameOf(QApplication::focusWidget());
    }
}

// Pressing a key alone that changes nothing (a modifier, a lock key, a screen reader's own key, which
// the reader passes on), or clicking where nothing takes the click, is not the user moving on: the
// control that handed the keyboard on still takes it back. A key that acts or a click on a control
// does move on.
TEST_F(FocusReturnTest, OnlyAKeyOrClickThatActsKeepsTheKeyboardFromComingBack) {
    struct Case {
        const char* what;
        std::function<void(ReadingWindow&)> meanwhile;
        const char* after;
    };
    const auto key = [](Qt::Key pressed) {
        return [pressed](ReadingWindow& window) { QTest::keyClick(window.button("b3"), pressed); };
    };
    const Case cases[] = {
        {"Ctrl alone, a screen reader's stop-speech key", key(Qt::Key_Control), "b2"},
        {"Shift alone", key(Qt::Key_Shift), "b2"},
        {"Alt alone", key(Qt::Key_Alt), "b2"},
        {"Super alone", key(Qt::Key_Super_L), "b2"},
        {"Insert alone, a screen reader's key", key(Qt::Key_Insert), "b2"},
        {"Caps Lock alone, a screen reader's key", key(Qt::Key_CapsLock), "b2"},
        {"a click where nothing takes it",
         [](ReadingWindow& window) {
             QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("paneB")), Qt::LeftButton, {},
                               QPoint(1, 1));
         },
         "b2"},
        {"an input method's text still being composed",
         [](ReadingWindow& window) {
             QInputMethodEvent preedit(QStringLiteral("e"), {});
             QApplication::sendEvent(window.button("b3"), &preedit);
         },
         "b2"},
        {"a letter typed", key(Qt::Key_A), "b3"},
        {"Shift+Insert, a paste",
         [](ReadingWindow& window) {
             QTest::keyClick(window.button("b3"), Qt::Key_Insert, Qt::ShiftModifier);
         },
         "b3"},
        {"Ctrl+Insert, a copy",
         [](ReadingWindow& window) {
             QTest::keyClick(window.button("b3"), Qt::Key_Insert, Qt::ControlModifier);
         },
         "b3"},
        {"a letter an input method commits, as a dead key's accent",
         [](ReadingWindow& window) {
             QInputMethodEvent commit;
             commit.setCommitString(QStringLiteral("\u00e9"));
             QApplication::sendEvent(window.button("b3"), &commit);
         },
         "b3"},
        {"Ctrl+S, a shortcut",
         [](ReadingWindow& window) { QTest::keyClick(window.button("b3"), Qt::Key_S, Qt::ControlModifier); },
         "b3"},
        {"a click on a control that takes no keyboard",
         [](ReadingWindow& window) {
             auto* tool =
                 new QPushButton(QStringLiteral("tool"), window.findChild<QWidget*>(QStringLiteral("paneA")));
             tool->setFocusPolicy(Qt::NoFocus);
             tool->show();
             QTest::mouseClick(tool, Qt::LeftButton);
         },
         "b3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(openWindow());
        focus("b2");
        m_window->button("b2")->setEnabled(false);
        ASSERT_EQ(keyboard(), "b3");

        c.meanwhile(*m_window);
        ASSERT_EQ(keyboard(), "b3");
        m_window->button("b2")->setEnabled(true);
        EXPECT_EQ(nameOf(QApplication::focusWidget()), c.after);
    }
}

// Nothing gives the keyboard back over where the user has moved on: a menu opened over the window keeps
// it while the control that had it goes or comes back, and a control enabled again after the user
// pressed a key in the window does not take it back.
TEST_F(FocusReturnTest, NothingTakesTheKeyboardBackFromWhereTheUserMovedOn) {
    struct Case {
        const char* what;
        const char* focused;
        // Takes the keyboard away from where it is; a menu may open over the window meanwhile.
        std::function<void(ReadingWindow&, QMenu&)> away;
        std::function<void(ReadingWindow&)> back;
        const char* after;
    };
    const auto openMenu = [](ReadingWindow& window, QMenu& menu) {
        menu.popup(window.mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activePopupWidget() == &menu; }));
    };
    const Case cases[] = {
        {"the box with the keyboard went just as a menu opened", "x2",
         [&](ReadingWindow& window, QMenu& menu) {
             // Gone now; where its keyboard goes is settled on the next turn, after the menu opened.
             delete window.findChild<QWidget*>(QStringLiteral("box"));
             openMenu(window, menu);
         },
         [](ReadingWindow&) {}, "b2"},
        {"the control came back while a menu was open", "b2",
         [&](ReadingWindow& window, QMenu& menu) {
             window.button("b2")->setEnabled(false);
             openMenu(window, menu);
         },
         [](ReadingWindow& window) { window.button("b2")->setEnabled(true); }, "b3"},
        {"the control came back after a key was typed where the keyboard went", "b2",
         [](ReadingWindow& window, QMenu&) {
             window.button("b2")->setEnabled(false);
             QTest::keyClick(window.button("b3"), Qt::Key_A);
         },
         [](ReadingWindow& window) { window.button("b2")->setEnabled(true); }, "b3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(openWindow());
        QWidget& box = addBox(false);
        box.window()->findChild<QWidget*>(QString::fromLatin1(c.focused))->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(keyboard(), c.focused);
        QMenu menu(m_window.get());
        menu.addAction(QStringLiteral("First"));
        menu.addAction(QStringLiteral("Second"));

        ASSERT_NO_FATAL_FAILURE(c.away(*m_window, menu));
        // Qt keeps the application's focus widget under an open menu, whose items have the keys.
        const std::string under = nameOf(QApplication::focusWidget());
        c.back(*m_window);
        QApplication::processEvents();
        if (menu.isVisible()) {
            EXPECT_EQ(QApplication::activePopupWidget(), &menu) << "the menu stayed open";
            EXPECT_EQ(nameOf(QApplication::focusWidget()), under) << "the keyboard was moved under the menu";
            menu.hide();
        }
        EXPECT_TRUE(test::waitUntil([&] { return nameOf(QApplication::focusWidget()) == c.after; }))
            << "on " << nameOf(QApplication::focusWidget());
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
