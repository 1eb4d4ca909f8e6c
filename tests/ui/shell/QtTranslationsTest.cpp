#include "ui/shell/QtTranslations.h"

#include "support/GuiApp.h"
#include "support/TempDir.h"

#include <QAccessible>
#include <QAction>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

class QtTranslationsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::guiApp(); }
    // The other tests of the program read Qt's texts in English.
    void TearDown() override { QtTranslations::install(AppLanguage::english); }
};

// A text field's edit menu and a message box's buttons, Qt's own texts, in the interface language;
// the menu's items are named without their shortcuts, which Qt writes with its translated key names.
TEST_F(QtTranslationsTest, QtsOwnTextsFollowTheLanguage) {
    const struct {
        AppLanguage language;
        const char* undo;
        const char* selectAll;
        const char* cancel;
    } cases[] = {
        {AppLanguage::spanish, "&Deshacer", "Seleccionar todo", "Cancelar"},
        {AppLanguage::portugueseBrazil, "&Desfazer", "Selecionar tudo", "Cancelar"},
        {AppLanguage::english, "&Undo", "Select All", "Cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.language)));
        ASSERT_TRUE(QtTranslations::install(c.language));
        QLineEdit field;
        QTest::keyClicks(&field, QStringLiteral("bud"));
        const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        const QList<QAction*> items = menu->actions();
        ASSERT_FALSE(items.isEmpty());
        EXPECT_EQ(items.first()->text(), QString::fromUtf8(c.undo));
        EXPECT_EQ(items.first()->shortcut(), QKeySequence(QKeySequence::Undo));
        EXPECT_EQ(items.last()->text(), QString::fromUtf8(c.selectAll));
        EXPECT_EQ(items.last()->shortcut(), QKeySequence(QKeySequence::SelectAll));
        QAccessibleInterface* first = QAccessible::queryAccessibleInterface(menu.get())->child(0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->text(QAccessible::Name), QString::fromUtf8(c.undo).remove(QLatin1Char('&')));

        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel));
    }
}

// Without Qt's translations the texts stay in English, and a later language that has them still
// gets them.
TEST_F(QtTranslationsTest, MissingTranslationsLeaveQtsTextsInEnglish) {
    const test::TempDir empty("vz-qt-translations");
    EXPECT_FALSE(
        QtTranslations::install(AppLanguage::spanish, QString::fromStdString(empty.path().string())));
    QLineEdit field;
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("&Undo"));

    ASSERT_TRUE(QtTranslations::install(AppLanguage::spanish));
    const std::unique_ptr<QMenu> spanish(field.createStandardContextMenu());
    EXPECT_EQ(spanish->actions().first()->text(), QStringLiteral("&Deshacer"));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
