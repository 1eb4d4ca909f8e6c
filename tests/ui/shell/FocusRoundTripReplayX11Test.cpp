// A window of ours on a private X display with a window manager, left for another program's window
// and given the keyboard back: whether this program reads the window system's events in time or only
// once both moves are over (as after it was stopped, or busy), the window is activated once, and its
// focused control takes the keyboard again, which is what a screen reader is told of.
#include "ui/shell/FocusRoundTripReplay.h"

#include "support/TestApplication.h"
#include "support/X11Probe.h"
#include "support/X11StandInWindow.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;

// Counts what Qt gives the widgets when a window system's activation reaches them: the accessibility
// bridge tells a screen reader of a window's spontaneous activation, and of the focus that follows.
class ActivationCounter : public QObject {
public:
    ActivationCounter(QWidget& window, QWidget& control) : m_window(window), m_control(control) {
        qApp->installEventFilter(this);
    }
    ~ActivationCounter() override { qApp->removeEventFilter(this); }

    int activations = 0;
    int focusGains = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && event->type() == QEvent::WindowActivate && event->spontaneous()) {
            ++activations;
        }
        if (watched == &m_control && event->type() == QEvent::FocusIn &&
            static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason) {
            ++focusGains;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& m_window;
    QWidget& m_control;
};

TEST(FocusRoundTripReplayX11Test, AWindowTheKeyboardComesBackToIsActivatedOnce) {
    test::testApplication<QApplication>({.display = test::TestApplicationOptions::Display::privateX11});
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    FocusRoundTripReplay::install();
    auto probe = test::X11Probe::connect(qgetenv("DISPLAY").toStdString());
    ASSERT_TRUE(probe);

    const auto activate = [&](test::X11Probe::Window id) {
        probe->requestActivation(id);
        return test::waitUntil([&] { return probe->activeWindow() == id; }, 10s);
    };
    // Once Qt has read what the server had for it, and the turn after.
    const auto settle = [] {
        QGuiApplication::sync();
        bool turned = false;
        QTimer::singleShot(0, qApp, [&] { turned = true; });
        return test::waitUntil([&] { return turned; });
    };
    // Mapped first: the window manager gives a new window the keyboard, which would take it from ours.
    test::X11StandInWindow other("other-program", QRect(500, 40, 300, 200));
    ASSERT_TRUE(test::waitUntil([&] { return activate(other.id()); }, 20s));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Ours"));
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    layout->addWidget(new QPushButton(QStringLiteral("Other"), &window));
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto ours = static_cast<test::X11Probe::Window>(window.winId());
    ASSERT_TRUE(test::waitUntil([&] { return activate(ours) && window.isActiveWindow(); }, 20s));
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(settle());

    struct Row {
        const char* name;
        // Whether this program reads the window system's events while the other window has the keyboard.
        bool readsInTime;
    };
    const Row rows[] = {
        {"events read in time: Qt tells the window left, and again when it comes back", true},
        {"events read only once the keyboard is back: Qt reads the two moves as none", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ActivationCounter counter(window, *field);
        if (row.readsInTime) {
            ASSERT_TRUE(activate(other.id()));
            ASSERT_TRUE(test::waitUntil([&] { return !window.isActiveWindow(); }));
            ASSERT_TRUE(activate(ours));
        } else {
            // Off the application's thread, waits run no Qt events: the program reads nothing meanwhile.
            bool moved = false;
            std::thread([&] { moved = activate(other.id()) && activate(ours); }).join();
            ASSERT_TRUE(moved) << "the window manager gave the keyboard away and back";
        }

        EXPECT_TRUE(test::waitUntil([&] { return counter.activations > 0 && counter.focusGains > 0; }))
            << "activations " << counter.activations << ", focus gains " << counter.focusGains;
        ASSERT_TRUE(settle());
        EXPECT_EQ(counter.activations, 1);
        EXPECT_EQ(counter.focusGains, 1);
        EXPECT_TRUE(window.isActiveWindow());
        EXPECT_EQ(QApplication::focusWidget(), field);
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
