// The install confirmations, on the memo harnesses' area alone: one box per raised flag, in the
// window that raised it, naming the command the area will run; every way out lowers only that flag.
#include "app/model/AppLocalization.h"
#include "ui/setup/MemoHarnessInstallConfirmationPresenter.h"
#include "ui/setup/MemoHarnessInstallGuideView.h"
#include "ui/setup/MemoHarnessInstallStatusCard.h"

#include "../../app/model/HarnessesAlone.h"
#include "SetupFixture.h"

#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;

using Presenter = MemoHarnessInstallConfirmationPresenter;
using test::child;

// Checks the install confirmations the presenter shows for the memo harnesses, using a harness
// area of its own whose install calls are counted. Each test builds the main window holding the
// install guide, and sometimes a second window attached to the presenter in the other role. It
// raises a harness's confirmation flag, either by clicking a card's installButton or by calling
// install(...).request(), then polls the presenter for that harness's box. It then checks the
// box's text, parent window and modality, and that closing the box lowers only that flag without
// running an install.
class InstallConfirmationTest : public ::testing::Test {
protected:
    // Runs before each test body, so the GUI application exists and the light appearance is set
    // before any window or box is built.
    void SetUp() override {
        test::guiApp();
        Theme::instance().setAppearance(AppAppearanceScheme::light, false);
    }

    // The main window with the install guide in it.
    struct MainWindow {
        QWidget window;
        MemoHarnessInstallGuideView* guide;
        // The layout is parented to the window, so the guide becomes the window's child and is
        // destroyed with it; guide is a non-owning pointer.
        explicit MainWindow(AppHarnesses& harnesses) {
            auto* layout = new QVBoxLayout(&window);
            guide = new MemoHarnessInstallGuideView(harnesses);
            layout->addWidget(guide);
            window.resize(700, 400);
            window.show();
        }
    };

    // A second top-level window whose control raises the flags as Settings does.
    struct OtherWindow {
        QWidget window;
        OtherWindow(AppHarnesses& harnesses) {
            // Attaching in the other role lets a box raised from this window take it as parent;
            // the second test checks this.
            Presenter::of(harnesses).attach(&window, Presenter::HostRole::other);
            window.resize(400, 300);
            window.show();
        }
    };

    // Polls for up to five seconds and ignores the wait's result; on a timeout it returns null, so
    // every caller asserts the box is non-null before using it.
    static QMessageBox* waitForBox(AppHarnesses& harnesses, MemoHarness harness) {
        Presenter& presenter = Presenter::of(harnesses);
        (void)test::waitUntil([&] { return presenter.box(harness) != nullptr; }, 5000ms);
        return presenter.box(harness);
    }

    // Returns an empty string when no box appeared, so a failed wait shows up as a mismatch rather
    // than a crash.
    static QString informative(QMessageBox* box) { return box ? box->informativeText() : QString(); }
    static QString confirmText(QMessageBox* box) {
        return box ? buttonOf(box, "confirmButton")->text() : QString();
    }
    // Looks the button up by object name; box must be non-null here.
    static QPushButton* buttonOf(QMessageBox* box, const char* name) {
        return box->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // Counts only visible message boxes across the whole application, so a box that has closed or
    // been hidden does not count.
    static int boxCount() {
        int count = 0;
        for (QWidget* widget : QApplication::allWidgets()) {
            if (qobject_cast<QMessageBox*>(widget) && widget->isVisible()) {
                ++count;
            }
        }
        return count;
    }

    // Declared before harnesses, so the area is built first and the reference binds to a live
    // object; its counters show whether any install actually ran.
    test::HarnessesAlone area;
    AppHarnesses& harnesses = *area.harnesses;
};

TEST_F(InstallConfirmationTest, BoxesInEachLanguageNameTheCommandTheModelWillRun) {
    struct Case {
        const char* language;
        bool writable;
        const char* title;
        const char* confirmInGuide;
        const char* confirmElsewhere;
        const char* cancel;
        const char* command;
    };
    const Case cases[] = {
        {"en-US", true, "Install OpenCode CLI?", "Install OpenCode", "Install OpenCode", "Cancel",
         "npm i -g opencode-ai"},
        {"pt-BR", false, "Instalar o OpenCode CLI?", "Instalar OpenCode", "Instalar OpenCode", "Cancelar",
         "npm i -g opencode-ai --prefix ~/.local"},
        {"es-ES", true, "¿Instalar OpenCode CLI?", "Instalar OpenCode", "Instalar OpenCode", "Cancelar",
         "npm i -g opencode-ai"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // A local area is used because the language is fixed when the area is built; the fixture's
        // area stays in its default language.
        test::HarnessesAlone local({c.language});
        // The prefix flag selects the command: the pt-BR case is not writable, so its command
        // gains "--prefix ~/.local".
        local.npmPrefixWritable = c.writable;
        MainWindow main(*local.harnesses);
        child<QAbstractButton>(*main.guide->card(MemoHarness::opencode), "installButton")->click();
        QMessageBox* box = waitForBox(*local.harnesses, MemoHarness::opencode);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        // Compares against the localization function, and the next line checks the command
        // substring directly, so the test does not merely mirror that function.
        EXPECT_EQ(informative(box), AppLocalization::memoHarnessInstallConfirmationMessage(
                                        QString::fromUtf8(c.command), MemoHarness::opencode, local.language));
        EXPECT_TRUE(informative(box).contains(QString::fromUtf8(c.command)));
        EXPECT_EQ(confirmText(box), QString::fromUtf8(c.confirmInGuide));
        EXPECT_EQ(buttonOf(box, "cancelButton")->text(), QString::fromUtf8(c.cancel));
        // A box raised from the guide is window-modal to the guide's own window.
        EXPECT_EQ(box->parentWidget(), &main.window);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        buttonOf(box, "cancelButton")->click();
        EXPECT_FALSE(local.harnesses->install(MemoHarness::opencode).isConfirmationPresented());
    }
}

// The guide's Codex box confirms with a plain verb, while the same flag raised from the other
// window gives a button that names Codex.
TEST_F(InstallConfirmationTest, TheGuidesCodexBoxConfirmsWithAPlainInstall) {
    struct Case {
        const char* language;
        const char* guide;
        const char* elsewhere;
    };
    const Case cases[] = {
        {"en-US", "Install", "Install Codex"},
        {"pt-BR", "Instalar", "Instalar Codex"},
        {"es-ES", "Instalar", "Instalar Codex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        test::HarnessesAlone local({c.language});
        AppHarnesses& inLanguage = *local.harnesses;
        MainWindow main(inLanguage);
        OtherWindow other(inLanguage);
        child<QAbstractButton>(*main.guide->card(MemoHarness::codex), "installButton")->click();
        QMessageBox* box = waitForBox(inLanguage, MemoHarness::codex);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(confirmText(box), QString::fromUtf8(c.guide));
        EXPECT_TRUE(informative(box).contains(QStringLiteral("npm i -g @openai/codex")));
        // The flag must be lowered before the next raise; otherwise the request would reuse the
        // open box instead of showing a new one in the other window.
        box->reject();
        ASSERT_FALSE(inLanguage.install(MemoHarness::codex).isConfirmationPresented());

        // Records the other window as the source before the request, so the new box is parented
        // there.
        Presenter::of(inLanguage).noteRaisedFrom(&other.window);
        inLanguage.install(MemoHarness::codex).request();
        box = waitForBox(inLanguage, MemoHarness::codex);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->parentWidget(), &other.window);
        EXPECT_EQ(confirmText(box), QString::fromUtf8(c.elsewhere));
        box->reject();
    }
}

TEST_F(InstallConfirmationTest, CancelOrEscapeLowersOnlyItsFlagAndInstallsNothing) {
    MainWindow main(harnesses);
    // Both flags are raised at once, so each harness gets its own box and the two can be closed
    // separately.
    harnesses.install(MemoHarness::opencode).request();
    harnesses.install(MemoHarness::codex).request();
    QMessageBox* codex = waitForBox(harnesses, MemoHarness::codex);
    ASSERT_NE(codex, nullptr);
    ASSERT_NE(waitForBox(harnesses, MemoHarness::opencode), nullptr);

    QTest::keyClick(codex, Qt::Key_Escape);
    EXPECT_FALSE(harnesses.install(MemoHarness::codex).isConfirmationPresented());
    EXPECT_TRUE(harnesses.install(MemoHarness::opencode).isConfirmationPresented());
    // Escape rejects the box, and the install stays idle rather than starting.
    EXPECT_EQ(harnesses.install(MemoHarness::codex).state(), CodexInstallState::idle());

    buttonOf(Presenter::of(harnesses).box(MemoHarness::opencode), "cancelButton")->click();
    EXPECT_FALSE(harnesses.install(MemoHarness::opencode).isConfirmationPresented());
    EXPECT_EQ(harnesses.install(MemoHarness::opencode).state(), CodexInstallState::idle());
    EXPECT_TRUE(test::waitUntil([] { return boxCount() == 0; }));
    // Zero in both counters shows that neither way of closing ran an install.
    EXPECT_EQ(area.codexInstalls, 0);
    EXPECT_EQ(area.openCodeInstalls, 0);
}

// Two raises of the same flag before its box shows still give one box, and the later raiser
// chooses the parent.
TEST_F(InstallConfirmationTest, TwoWindowsRaisingGiveOneBox) {
    MainWindow main(harnesses);
    OtherWindow other(harnesses);
    Presenter::of(harnesses).noteRaisedFrom(&other.window);
    harnesses.install(MemoHarness::codex).request();
    // The guide's control raises the same flag before the box has shown.
    child<QAbstractButton>(*main.guide->card(MemoHarness::codex), "installButton")->click();
    QMessageBox* box = waitForBox(harnesses, MemoHarness::codex);
    ASSERT_NE(box, nullptr);
    // Two event-loop passes give any queued second box time to appear before the count.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(boxCount(), 1);
    // The guide's press came last, so the box is in its window.
    EXPECT_EQ(box->parentWidget(), &main.window);
    box->reject();

    // No window was noted for this raise, so the box falls back to the guide's window.
    harnesses.install(MemoHarness::codex).request();
    box = waitForBox(harnesses, MemoHarness::codex);
    ASSERT_NE(box, nullptr);
    // Raised by no window: the guide's window takes it.
    EXPECT_EQ(box->parentWidget(), &main.window);
    Presenter::of(harnesses).noteRaisedFrom(&other.window);
    // A raise while the box is already showing adds no second box.
    harnesses.install(MemoHarness::codex).request();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(boxCount(), 1);
    box->reject();
}

TEST_F(InstallConfirmationTest, TheModelLoweringTheFlagClosesTheBox) {
    MainWindow main(harnesses);
    harnesses.install(MemoHarness::codex).request();
    // QPointer becomes null when the box is deleted, so the wait below proves the box was
    // destroyed, not just hidden.
    QPointer<QMessageBox> box = waitForBox(harnesses, MemoHarness::codex);
    ASSERT_NE(box, nullptr);
    harnesses.install(MemoHarness::codex).setIsConfirmationPresented(false);
    EXPECT_TRUE(test::waitUntil([&] { return box.isNull(); }));
    EXPECT_EQ(harnesses.install(MemoHarness::codex).state(), CodexInstallState::idle());
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
