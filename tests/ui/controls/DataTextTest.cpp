/*
 * Checks that user text with markup and ampersands is shown literally: in a plain-text QLabel,
 * through actionText in menu items and buttons, and through richTextEscaped. ShrinkToFitLabel is
 * checked to scale down to 0.88 and then elide.
 */
#include "support/GuiApp.h"
#include "ui/controls/DataText.h"
#include "ui/controls/GlassButton.h"
#include "ui/controls/MenuButton.h"
#include "ui/controls/ShrinkToFitLabel.h"

#include "core/theme/AppTheme.h"

#include <QAction>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

const QString kTitle = QStringLiteral("<b>Q3</b> & plans");

TEST(DataText, MarkupAndAmpersandsReadLiterally) {
    test::guiApp();
    QLabel label;
    label.setTextFormat(Qt::PlainText);
    label.setText(kTitle);
    const QFontMetrics metrics(label.font());
    // As wide as the literal text (markup would have shrunk it to "Q3 & plans").
    const int expected = QLabel(QStringLiteral("x")).sizeHint().width() -
                         metrics.horizontalAdvance(QStringLiteral("x")) + metrics.horizontalAdvance(kTitle);
    EXPECT_NEAR(label.sizeHint().width(), expected, 1);
    EXPECT_EQ(label.text(), kTitle);

    // Action and button texts: the ampersand is doubled, so it is shown and is no mnemonic.
    EXPECT_EQ(actionText(kTitle), QStringLiteral("<b>Q3</b> && plans"));
    EXPECT_TRUE(QKeySequence::mnemonic(actionText(kTitle)).isEmpty());
    // When mnemonics are shown, "&&" draws as a single "&", so the width equals the literal
    // title's advance.
    EXPECT_EQ(metrics.size(Qt::TextShowMnemonic, actionText(kTitle)).width(),
              metrics.horizontalAdvance(kTitle));

    MenuButton menu;
    menu.setItems({kTitle, QStringLiteral("Other")}, 0);
    const auto actions = menu.itemMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), actionText(kTitle));
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_FALSE(actions[1]->isChecked());

    GlassButton button(actionText(kTitle), {AppTheme::accent, GlassButtonStyle::Prominence::secondary});
    // The button width is the text advance rounded up, plus 24, plus a margin on each side.
    EXPECT_EQ(button.sizeHint().width(),
              static_cast<int>(std::ceil(QFontMetricsF(button.font()).horizontalAdvance(kTitle))) + 24 +
                  2 * GlassButton::kMargin);

    EXPECT_EQ(richTextEscaped(kTitle), QStringLiteral("&lt;b&gt;Q3&lt;/b&gt; &amp; plans"));
}

TEST(ShrinkToFitLabel, ShrinksToItsLimitThenElides) {
    test::guiApp();
    ShrinkToFitLabel label(QStringLiteral("A fairly long meeting title"));
    const int natural = label.sizeHint().width();
    label.resize(natural, 20);
    EXPECT_EQ(label.fittedScale(), 1.0);
    EXPECT_EQ(label.shownText(), label.text());
    // At 93% of the natural width the label shrinks within its limit. At half width the scale
    // stops at 0.88, and the text is cut with "…" (U+2026).
    label.resize(static_cast<int>(natural * 0.93), 20);
    EXPECT_LT(label.fittedScale(), 1.0);
    EXPECT_GE(label.fittedScale(), 0.88);
    label.resize(natural / 2, 20);
    EXPECT_EQ(label.fittedScale(), 0.88);
    EXPECT_TRUE(label.shownText().endsWith(QChar(0x2026)));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
