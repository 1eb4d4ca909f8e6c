// Where the keyboard goes when the control that has it is disabled for a while (a button whose work
// runs) or when an alert over its window closes: back to that control, else to its neighbour in its
// pane, never round to the window's first control.
#include "ui/controls/FocusReturn.h"

#include "support/GuiApp.h"
#include "support/WaitUntil.h"
#include "ui/controls/ModalAlert.h"
#include "ui/controls/ReadingOrder.h"

#include <QApplication>
#include <QHBoxLayout>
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
        m_window = std::make_unique<ReadingWindow>();
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }

    void focus(const char* name) {
        m_window->button(name)->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), m_window->button(name));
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
        m_window = std::make_unique<ReadingWindow>();
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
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

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
