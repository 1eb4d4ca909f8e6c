// Alerts over a window of ours on a private X display with a window manager, raised while another
// program's window has the keyboard: the alert waits above its window, as modal as any alert, its
// window (or the alert itself, over no window on screen) marked as asking for the user; however the
// user comes back, the alert ends with the keyboard and stays so, and its answer gives the keyboard back
// to the window. While Qt has one of our windows as its focus window, an alert opens at once.
#include "ui/controls/FocusKeeper.h"
#include "ui/controls/ModalAlert.h"

#include "support/TestApplication.h"
#include "support/X11Probe.h"
#include "support/X11StandInWindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;
using Window = test::X11Probe::Window;

constexpr auto kWait = 20s;
constexpr const char* kAttention = "_NET_WM_STATE_DEMANDS_ATTENTION";

Window idOf(const QWidget& widget) {
    return static_cast<Window>(widget.winId());
}

class ModalAlertX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        test::testApplication<QApplication>({.display = test::TestApplicationOptions::Display::privateX11});
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        FocusKeeper::install();
        probe = test::X11Probe::connect(qgetenv("DISPLAY").toStdString());
        ASSERT_TRUE(probe);
        // Mapped first: the window manager gives a new window the keyboard, which would take it from ours.
        other = std::make_unique<test::X11StandInWindow>("other-program", QRect(760, 40, 300, 200));
        ASSERT_TRUE(test::waitUntil([&] { return activate(other->id()); }, kWait));

        window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Ours"));
        auto* layout = new QVBoxLayout(window.get());
        field = new QLineEdit(window.get());
        button = new QPushButton(QStringLiteral("Act"), window.get());
        layout->addWidget(field);
        layout->addWidget(button);
        window->resize(420, 300);
        window->move(60, 60);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(
            test::waitUntil([&] { return activate(idOf(*window)) && window->isActiveWindow(); }, kWait));
        field->setFocus(Qt::TabFocusReason);
    }

    void TearDown() override {
        window.reset();
        other.reset();
    }

    bool activate(Window id) {
        probe->requestActivation(id);
        return test::waitUntil([&] { return probe->activeWindow() == id; }, 5s);
    }

    // Once the window manager has handled what this program asked of it, and Qt has read its answers.
    bool settle() {
        QGuiApplication::sync();
        if (!probe->syncWithWindowManager(kWait)) {
            return false;
        }
        QGuiApplication::sync();
        return test::drainPostedEvents();
    }

    // The user goes to the other program, and this program has read every move of the keyboard so far:
    // a focus Qt had yet to read would otherwise arrive later as the user coming back.
    void visitTheOtherProgram() {
        ASSERT_TRUE(test::waitUntil([&] { return activate(other->id()); }, kWait));
        ASSERT_TRUE(settle());
        ASSERT_TRUE(test::waitUntil([] { return QGuiApplication::focusWindow() == nullptr; }, kWait))
            << "the program has seen the keyboard leave";
    }

    // An alert of two buttons, the default one first in the keyboard's order.
    static QMessageBox* makeAlert(QWidget* parent, const QString& text) {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Alert"), text,
                                    QMessageBox::NoButton, parent);
        box->setObjectName(QStringLiteral("alert"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        QPushButton* keep = box->addButton(QStringLiteral("Keep"), QMessageBox::RejectRole);
        keep->setObjectName(QStringLiteral("keep"));
        QPushButton* remove = box->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
        remove->setObjectName(QStringLiteral("remove"));
        box->setDefaultButton(keep);
        return box;
    }

    // A real click on the middle of `widget`, where the X server has it.
    bool clickTheMiddleOf(const QWidget& widget) {
        const QPoint local = widget.mapTo(widget.window(), widget.rect().center());
        const auto point = probe->screenPoint(idOf(*widget.window()), local.x(), local.y());
        return point && probe->click(point->first, point->second);
    }

    // An alert opened over `parent`, once it is on screen, managed by the window manager, which has
    // answered; null when it never gets there.
    QPointer<QMessageBox> openAlert(QWidget* parent, const QString& text) {
        QPointer<QMessageBox> alert = makeAlert(parent, text);
        ModalAlert::open(alert);
        const bool managed = QTest::qWaitForWindowExposed(alert, 20000) &&
                             test::waitUntil([&] { return probe->wmState(idOf(*alert)) == 1; }, kWait) &&
                             settle();
        return managed ? alert : nullptr;
    }

    // Who has the keyboard, for a failure's message.
    std::string whoHasTheKeyboard() {
        const auto name = [&](QWidget* widget) -> std::string {
            if (widget == nullptr) {
                return "none";
            }
            return widget == window.get()
                       ? "the window"
                       : widget->windowTitle().toStdString() + "/" + widget->objectName().toStdString() +
                             "(" + std::to_string(idOf(*widget->window())) + ")";
        };
        return "window manager's " + std::to_string(probe->activeWindow()) + ", X focus " +
               std::to_string(probe->inputFocus()) + ", Qt's active " + name(QApplication::activeWindow()) +
               ", focus on " + name(QApplication::focusWidget()) + ", modal " +
               name(QApplication::activeModalWidget());
    }

    // The alert is the active window, for the window manager and for Qt, with its default button focused.
    bool holdsTheKeyboard(const QMessageBox* alert) {
        return alert != nullptr && QApplication::activeWindow() == alert &&
               QApplication::focusWidget() == alert->defaultButton() && probe->activeWindow() == idOf(*alert);
    }

    // A second window of ours, as Settings is: a top-level window of its own with a field; not shown yet.
    std::unique_ptr<QWidget> makeSecondWindow() {
        auto second = std::make_unique<QWidget>();
        second->setWindowTitle(QStringLiteral("Second"));
        auto* layout = new QVBoxLayout(second.get());
        auto* secondField = new QLineEdit(second.get());
        secondField->setObjectName(QStringLiteral("secondField"));
        layout->addWidget(secondField);
        second->resize(360, 220);
        second->move(520, 380);
        return second;
    }

    std::unique_ptr<test::X11Probe> probe;
    std::unique_ptr<test::X11StandInWindow> other;
    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
    QPushButton* button = nullptr;
};

TEST_F(ModalAlertX11Test, AnAlertThatWaitedTakesTheKeyboardHoweverTheUserComesBack) {
    struct Way {
        const char* name;
        std::function<bool(QMessageBox&)> comeBack;
    };
    const Way ways[] = {
        {"Alt+Tab, the window manager's switcher, lands on the alert",
         [this](QMessageBox&) { return probe->altTab(kWait); }},
        {"the taskbar brings the alert",
         [this](QMessageBox& alert) {
             probe->requestActivation(idOf(alert));
             return true;
         }},
        {"a click on the alert's icon",
         [this](QMessageBox& alert) {
             const auto* icon = alert.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
             return icon != nullptr && clickTheMiddleOf(*icon);
         }},
        {"the taskbar brings its window",
         [this](QMessageBox&) {
             probe->requestActivation(idOf(*window));
             return true;
         }},
        {"a click on a button of its window, which does nothing",
         [this](QMessageBox&) { return clickTheMiddleOf(*button); }},
    };
    int pressedBehind = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++pressedBehind; });
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_NO_FATAL_FAILURE(visitTheOtherProgram());
        QPointer<QMessageBox> alert =
            openAlert(window.get(), QStringLiteral("The memo could not be written."));
        ASSERT_TRUE(alert);

        EXPECT_EQ(probe->activeWindow(), other->id()) << "the other program keeps the keyboard";
        EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
        EXPECT_TRUE(probe->hasState(idOf(*window), kAttention)) << "its window asks for the user";
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        EXPECT_EQ(QApplication::activeModalWidget(), alert.data()) << "it blocks its window while it waits";

        ASSERT_TRUE(way.comeBack(*alert));
        const auto holdsTheKeyboard = [&] { return this->holdsTheKeyboard(alert); };
        ASSERT_TRUE(test::waitUntil(holdsTheKeyboard, kWait))
            << "active window " << probe->activeWindow() << " (the alert is " << idOf(*alert) << "), Qt's "
            << (QApplication::activeWindow() == window.get() ? std::string("its window")
                : QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString()
                                               : "none")
            << ", Qt's focus window "
            << (QGuiApplication::focusWindow() == alert->windowHandle() ? "the alert" : "other")
            << ", focus on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : "nothing");
        ASSERT_TRUE(settle());
        EXPECT_TRUE(holdsTheKeyboard()) << "and keeps it";
        EXPECT_FALSE(probe->hasState(idOf(*window), kAttention)) << "its window asks no more";
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal) << "modal over its window, not the application";
        EXPECT_EQ(QApplication::activeModalWidget(), alert.data());
        EXPECT_EQ(pressedBehind, 0) << "nothing behind the alert acted";

        // Tab goes round its buttons.
        ASSERT_TRUE(probe->pressKey(probe->keycode(0xff09)));
        EXPECT_TRUE(test::waitUntil([&] {
            return QApplication::focusWidget() == alert->findChild<QPushButton*>(QStringLiteral("remove"));
        }));
        ASSERT_TRUE(probe->pressKey(probe->keycode(0xff09)));
        EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == alert->defaultButton(); }));

        // Its answer gives the keyboard back to the window, where it was.
        ASSERT_TRUE(probe->pressKey(probe->keycode(0xff0d)));
        ASSERT_TRUE(test::waitUntil([&] { return alert == nullptr; }, kWait));
        EXPECT_TRUE(test::waitUntil(
            [&] {
                return probe->activeWindow() == idOf(*window) &&
                       QApplication::activeWindow() == window.get() && QApplication::focusWidget() == field;
            },
            kWait))
            << "active window " << probe->activeWindow();
    }
}

// Writes the window manager's property naming the active window, as a window manager that has not yet
// caught up with a change of the keyboard would leave it.
void setActiveWindowProperty(Window id) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char* name = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (reply != nullptr) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, reply->atom, XCB_ATOM_WINDOW, 32, 1, &id);
        std::free(reply);
    }
    // A round trip: the server has the property when this answers.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

TEST_F(ModalAlertX11Test, WhileOurWindowHasTheKeyboardAnAlertTakesItWhateverThePropertySays) {
    ASSERT_TRUE(settle());
    ASSERT_EQ(QGuiApplication::focusWindow(), window->windowHandle());
    setActiveWindowProperty(other->id());

    QPointer<QMessageBox> alert = makeAlert(window.get(), QStringLiteral("The memo could not be written."));
    ModalAlert::open(alert);
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == alert; }, kWait))
        << "the alert opens as it does while the user is here";
    EXPECT_FALSE(probe->hasState(idOf(*window), kAttention));
    delete alert.data();
}

TEST_F(ModalAlertX11Test, AWaitingAlertsMarkIsThereWhileItWaitsAndNoLonger) {
    // Over a window on screen, its window is marked; over a hidden one, or none, the alert itself, from
    // the moment the window manager takes it over. Several in turn: a mark written once the alert is
    // mapped was lost to the window manager about one time in two.
    struct Row {
        const char* name;
        bool overTheWindow;
        bool windowHidden;
    };
    const Row rows[] = {
        {"over no window", false, false},
        {"over a hidden window", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(visitTheOtherProgram());
        if (row.windowHidden) {
            window->hide();
        }
        for (int turn = 0; turn < 4; ++turn) {
            SCOPED_TRACE(turn);
            QPointer<QMessageBox> alert =
                openAlert(row.overTheWindow ? window.get() : nullptr, QStringLiteral("Not written."));
            ASSERT_TRUE(alert);
            EXPECT_EQ(probe->activeWindow(), other->id());
            EXPECT_TRUE(probe->hasState(idOf(*alert), kAttention)) << "the alert asks for the user";
            delete alert.data();
        }
        if (row.windowHidden) {
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        }
    }

    // Deleted while it waits, and answered while it waits: its window asks no more, also when another
    // alert over it went the other way first.
    ASSERT_NO_FATAL_FAILURE(visitTheOtherProgram());
    const Window ours = idOf(*window);
    QPointer<QMessageBox> first = openAlert(window.get(), QStringLiteral("First."));
    ASSERT_TRUE(first);
    QPointer<QMessageBox> second = openAlert(window.get(), QStringLiteral("Second."));
    ASSERT_TRUE(second);
    ASSERT_TRUE(probe->hasState(ours, kAttention));

    delete first.data();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(probe->hasState(ours, kAttention)) << "the second still waits";
    second->reject();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(test::waitUntil([&] { return !probe->hasState(ours, kAttention); }, kWait))
        << "neither waits: the window asks no more";
    EXPECT_EQ(probe->activeWindow(), other->id()) << "the other program keeps the keyboard";

    QPointer<QMessageBox> deleted = openAlert(window.get(), QStringLiteral("Deleted."));
    ASSERT_TRUE(deleted);
    ASSERT_TRUE(probe->hasState(ours, kAttention));
    delete deleted.data();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(test::waitUntil([&] { return !probe->hasState(ours, kAttention); }, kWait))
        << "a deleted alert leaves its window unmarked";
}

// Records the windows Qt names as its focus window, in turn, from its making on.
class FocusWindowLog {
public:
    FocusWindowLog() {
        m_connection = QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged,
                                        [this](QWindow* now) { m_seen.push_back(now); });
    }
    ~FocusWindowLog() { QObject::disconnect(m_connection); }
    FocusWindowLog(const FocusWindowLog&) = delete;
    FocusWindowLog& operator=(const FocusWindowLog&) = delete;

    std::size_t changes() const { return m_seen.size(); }
    bool named(const QWidget& widget) const {
        return std::find(m_seen.begin(), m_seen.end(), widget.windowHandle()) != m_seen.end();
    }
    void clear() { m_seen.clear(); }
    std::string describe() const {
        std::string text;
        for (QWindow* window : m_seen) {
            text += (window != nullptr ? std::to_string(window->winId()) : std::string("none")) + " ";
        }
        return text;
    }

private:
    std::vector<QWindow*> m_seen;
    QMetaObject::Connection m_connection;
};

TEST_F(ModalAlertX11Test, TwoAlertsOverOneWindowGiveTheKeyboardToTheNewestThenTheOlderWithoutALoop) {
    // Each step moves the keyboard once or twice (the window manager and Qt may each report it); a
    // loop between the alerts and their window reported hundreds within a second.
    constexpr std::size_t kFewChanges = 6;
    struct Row {
        const char* name;
        bool inOneTurn;
    };
    const Row rows[] = {{"opened in one turn", true}, {"the second once the first has the keyboard", false}};
    for (const Row& row : rows) {
        for (int turn = 0; turn < 4; ++turn) {
            SCOPED_TRACE(row.name);
            SCOPED_TRACE(turn);
            ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == field; }, kWait));
            FocusWindowLog log;
            QPointer<QMessageBox> older = makeAlert(window.get(), QStringLiteral("Delete this recording?"));
            ModalAlert::open(older);
            if (!row.inOneTurn) {
                ASSERT_TRUE(test::waitUntil([&] { return holdsTheKeyboard(older); }, kWait));
                ASSERT_TRUE(settle());
            }
            QPointer<QMessageBox> newer =
                makeAlert(window.get(), QStringLiteral("The memo could not be written."));
            ModalAlert::open(newer);

            ASSERT_TRUE(test::waitUntil([&] { return holdsTheKeyboard(newer); }, kWait))
                << log.describe() << "; " << whoHasTheKeyboard() << "; newer " << idOf(*newer) << ", older "
                << idOf(*older);
            ASSERT_TRUE(settle());
            ASSERT_TRUE(settle());
            EXPECT_TRUE(holdsTheKeyboard(newer))
                << "and keeps it; " << log.describe() << "; " << whoHasTheKeyboard();
            EXPECT_LE(log.changes(), kFewChanges);
            EXPECT_EQ(QApplication::activeModalWidget(), newer.data());

            // Its answer hands the keyboard to the older alert, with no stop at the window they block.
            log.clear();
            ASSERT_TRUE(probe->pressKey(probe->keycode(0xff0d)));
            ASSERT_TRUE(test::waitUntil([&] { return newer == nullptr; }, kWait));
            ASSERT_TRUE(test::waitUntil([&] { return holdsTheKeyboard(older); }, kWait))
                << log.changes() << " changes of the focus window";
            ASSERT_TRUE(settle());
            EXPECT_TRUE(holdsTheKeyboard(older)) << "and keeps it";
            EXPECT_FALSE(log.named(*window)) << "the window the alert blocks never had the keyboard";
            EXPECT_LE(log.changes(), kFewChanges);

            // And the older one's answer gives it back to the window, where it was.
            ASSERT_TRUE(probe->pressKey(probe->keycode(0xff0d)));
            ASSERT_TRUE(test::waitUntil([&] { return older == nullptr; }, kWait));
            EXPECT_TRUE(test::waitUntil(
                [&] {
                    return probe->activeWindow() == idOf(*window) &&
                           QApplication::activeWindow() == window.get() &&
                           QApplication::focusWidget() == field;
                },
                kWait));
        }
    }
}

TEST_F(ModalAlertX11Test, AlertsWaitingOverTwoWindowsEachTakeTheKeyboardWhenTheUserComesToTheirWindow) {
    std::unique_ptr<QWidget> second = makeSecondWindow();
    second->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second.get()));
    struct Row {
        const char* name;
        bool mainWindowFirst;
    };
    const Row rows[] = {{"the main window first", true}, {"the second window first", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(visitTheOtherProgram());
        QPointer<QMessageBox> overMain =
            openAlert(window.get(), QStringLiteral("The memo could not be written."));
        ASSERT_TRUE(overMain);
        QPointer<QMessageBox> overSecond = openAlert(second.get(), QStringLiteral("The folder is full."));
        ASSERT_TRUE(overSecond);
        ASSERT_EQ(probe->activeWindow(), other->id()) << "both wait";

        QWidget* const firstWindow = row.mainWindowFirst ? window.get() : second.get();
        QWidget* const laterWindow = row.mainWindowFirst ? second.get() : window.get();
        const QPointer<QMessageBox> firstAlert = row.mainWindowFirst ? overMain : overSecond;
        const QPointer<QMessageBox> laterAlert = row.mainWindowFirst ? overSecond : overMain;

        // The taskbar brings one window: its own alert gets the keyboard; the other goes on waiting.
        FocusWindowLog log;
        probe->requestActivation(idOf(*firstWindow));
        ASSERT_TRUE(test::waitUntil([&] { return holdsTheKeyboard(firstAlert); }, kWait));
        ASSERT_TRUE(settle());
        EXPECT_TRUE(holdsTheKeyboard(firstAlert)) << "and keeps it";
        EXPECT_FALSE(log.named(*laterAlert)) << "the alert over the other window never had the keyboard";
        EXPECT_FALSE(probe->hasState(idOf(*firstWindow), kAttention));
        EXPECT_TRUE(probe->hasState(idOf(*laterWindow), kAttention))
            << "the other window still asks for the user";

        // Then the other window: its alert.
        probe->requestActivation(idOf(*laterWindow));
        ASSERT_TRUE(test::waitUntil([&] { return holdsTheKeyboard(laterAlert); }, kWait));
        ASSERT_TRUE(settle());
        EXPECT_TRUE(holdsTheKeyboard(laterAlert)) << "and keeps it";
        EXPECT_TRUE(test::waitUntil([&] { return !probe->hasState(idOf(*laterWindow), kAttention); }, kWait));

        delete overMain.data();
        delete overSecond.data();
        ASSERT_TRUE(settle());
    }
}

TEST_F(ModalAlertX11Test, AWindowOpenedWhileAnAlertWaitsOverAnotherKeepsTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(visitTheOtherProgram());
    QPointer<QMessageBox> alert = openAlert(window.get(), QStringLiteral("The memo could not be written."));
    ASSERT_TRUE(alert);

    // The program opens its second window for the user, as the tray's Settings does.
    FocusWindowLog log;
    std::unique_ptr<QWidget> second = makeSecondWindow();
    second->show();
    second->raise();
    if (!ModalAlert::raiseModalDialogsOf(second.get())) {
        second->activateWindow();
    }
    const auto secondHasIt = [&] {
        return QApplication::activeWindow() == second.get() && probe->activeWindow() == idOf(*second);
    };
    ASSERT_TRUE(test::waitUntil(secondHasIt, kWait));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(secondHasIt()) << "and keeps it";
    EXPECT_FALSE(log.named(*alert)) << "the waiting alert never took the keyboard";
    EXPECT_TRUE(probe->hasState(idOf(*window), kAttention)) << "its window still asks for the user";

    // The user goes to that window: its alert.
    probe->requestActivation(idOf(*window));
    EXPECT_TRUE(test::waitUntil([&] { return holdsTheKeyboard(alert); }, kWait));
    EXPECT_TRUE(test::waitUntil([&] { return !probe->hasState(idOf(*window), kAttention); }, kWait));
    delete alert.data();
}

TEST_F(ModalAlertX11Test, AnAlertRaisedJustAfterTheUserLeftWaitsForThem) {
    // Qt goes on naming its focus window for a tenth of a second after the keyboard has left; the
    // X server knows at once.
    struct Row {
        const char* name;
        bool qtHasReadTheLeave;
    };
    const Row rows[] = {{"before Qt has read the keyboard leave", false},
                        {"once Qt has read the keyboard leave", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(
            test::waitUntil([&] { return activate(idOf(*window)) && window->isActiveWindow(); }, kWait));
        ASSERT_TRUE(settle());

        probe->requestActivation(other->id());
        // Polled without running Qt's events, which would read the leave.
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (probe->inputFocus() != other->id() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(probe->inputFocus(), other->id());
        if (row.qtHasReadTheLeave) {
            QGuiApplication::sync();
            QCoreApplication::processEvents();
        } else {
            ASSERT_EQ(QGuiApplication::focusWindow(), window->windowHandle()) << "Qt still names its window";
        }
        SCOPED_TRACE(QGuiApplication::focusWindow() != nullptr ? "Qt names its focus window"
                                                               : "Qt names no focus window");

        QPointer<QMessageBox> alert =
            openAlert(window.get(), QStringLiteral("The memo could not be written."));
        ASSERT_TRUE(alert);
        ASSERT_TRUE(settle());
        EXPECT_EQ(probe->inputFocus(), other->id()) << "the other program keeps the keyboard";
        EXPECT_EQ(probe->activeWindow(), other->id());
        EXPECT_TRUE(probe->hasState(idOf(*window), kAttention)) << "its window asks for the user";
        delete alert.data();
        ASSERT_TRUE(settle());
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
