/*
 * Checks the small shared widgets (StateDot, MiniWaveIcon, InlineMessage and EmptyStateView) by
 * building each one off-screen, then either rendering it into a transparent image and sampling
 * pixels or finding its child QLabels and reading their text format, palette and text. Expected
 * colours always come from Theme::instance(), so each test compares against whatever the current
 * appearance resolves a token to. The fixture makes sure the GUI application exists and puts the
 * theme back to light before every test. The one test that switches to dark also restores light at
 * its end.
 */
#include "core/theme/AppTheme.h"
#include "support/GuiApp.h"
#include "ui/controls/EmptyStateView.h"
#include "ui/main/InlineMessage.h"
#include "ui/controls/MiniWaveIcon.h"
#include "ui/controls/StateDot.h"
#include "ui/theme/Theme.h"

#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

class SharedSmallViewsTest : public ::testing::Test {
protected:
    // Runs before each TEST_F, so a test that leaves the theme dark cannot change the colours the
    // next test expects; the application comes first because widgets need it to exist.
    void SetUp() override {
        test::guiApp();
        Theme::instance().setAppearance(AppAppearanceScheme::light, false);
    }
};

TEST_F(SharedSmallViewsTest, StateDotColourAndNamePerState) {
    // Several states share a token (idle and recorded are muted, the three failures are warning),
    // so the table checks the mapping state by state rather than that colours differ.
    const struct {
        ProcessingState state;
        AppThemeToken colour;
        const char* english;
    } cases[] = {
        {ProcessingState::idle, AppTheme::textMuted, "Idle"},
        {ProcessingState::recorded, AppTheme::textMuted, "Recorded"},
        {ProcessingState::recording, AppTheme::record, "Recording"},
        {ProcessingState::transcribing, AppTheme::accent, "Transcribing"},
        {ProcessingState::memoGenerating, AppTheme::accent, "Generating memo"},
        {ProcessingState::complete, AppTheme::success, "Complete"},
        {ProcessingState::recordingFailed, AppTheme::warning, "Recording failed"},
        {ProcessingState::transcriptionFailed, AppTheme::warning, "Transcription failed"},
        {ProcessingState::memoFailed, AppTheme::warning, "Memo Failed"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.english);
        StateDot dot(entry.state, AppLanguage::english);
        EXPECT_EQ(StateDot::colour(entry.state), entry.colour);
        EXPECT_EQ(dot.accessibleName(), QString::fromUtf8(entry.english));
        // The size is fixed whatever the state, so the centre pixel sampled below at (4, 4) always
        // lies inside the dot.
        EXPECT_EQ(dot.size(), QSize(8, 8));

        // The centre pixel is the state's colour.
        QImage image(dot.size(), QImage::Format_ARGB32_Premultiplied);
        // Starting from transparent means any pixel the dot leaves unpainted reads back with zero
        // alpha, so a colour match can only come from the dot itself.
        image.fill(Qt::transparent);
        // Default target offset and source region draw the whole widget at the image's origin
        // without it ever being shown.
        dot.render(&image, {}, {}, QWidget::DrawChildren);
        // Only rgb() is compared, so the check ignores alpha and holds for any opacity the dot
        // paints with.
        EXPECT_EQ(image.pixelColor(4, 4).rgb(), Theme::instance().color(entry.colour).rgb());
    }
}

// Portuguese keeps the test free of translated strings: it only requires that setState rebuilds a
// non-empty name that differs from the old one, in the language the dot was built with.
TEST_F(SharedSmallViewsTest, StateDotFollowsANewStateInItsLanguage) {
    StateDot dot(ProcessingState::complete, AppLanguage::portugueseBrazil);
    const QString complete = dot.accessibleName();
    dot.setState(ProcessingState::memoFailed);
    EXPECT_NE(dot.accessibleName(), complete);
    EXPECT_FALSE(dot.accessibleName().isEmpty());
    EXPECT_EQ(dot.state(), ProcessingState::memoFailed);
}

TEST_F(SharedSmallViewsTest, MiniWaveIconIsFiveAccentBarsWithoutAName) {
    MiniWaveIcon icon;
    EXPECT_EQ(icon.size(), QSize(18, 26));
    // An empty accessible name keeps the decorative icon out of what a screen reader announces.
    EXPECT_TRUE(icon.accessibleName().isEmpty());
    QImage image(icon.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    icon.render(&image, {}, {}, QWidget::DrawChildren);
    const QRgb accent = Theme::instance().color(AppTheme::accent).rgb();
    // Bar centres at x = 1, 5, 9, 13, 17; the middle bar runs the full height, the outer ones not.
    EXPECT_EQ(image.pixelColor(9, 1).rgb(), accent);
    // (9, 1) sits near the top of the middle bar, which only a full-height bar covers; (1, 13) is
    // halfway down the first bar.
    EXPECT_EQ(image.pixelColor(1, 13).rgb(), accent);
    // (1, 1) lies above the shorter first bar and (3, 13) falls in the gap between the first and
    // second bars, so both stay fully transparent.
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(image.pixelColor(3, 13).alpha(), 0);
}

TEST_F(SharedSmallViewsTest, InlineMessageKeepsDataAsPlainTextAndWraps) {
    // Markup and an ampersand in the text show whether the label renders them or shows them
    // literally.
    InlineMessage message(QStringLiteral("<b>Disk</b> & full"),
                          QStringLiteral("exclamationmark.triangle.fill"), AppTheme::warning);
    auto* label = message.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(message.text(), QStringLiteral("<b>Disk</b> & full"));
    EXPECT_EQ(message.systemImage(), QStringLiteral("exclamationmark.triangle.fill"));
    // The tint token handed to the constructor becomes the label's WindowText colour.
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Theme::instance().color(AppTheme::warning));

    // An empty message must still report a positive height rather than collapse to nothing.
    message.setText(QString());
    EXPECT_TRUE(message.text().isEmpty());
    EXPECT_GT(message.sizeHint().height(), 0);
}

TEST_F(SharedSmallViewsTest, InlineMessageAndEmptyStateFollowTheAppearance) {
    InlineMessage message(QStringLiteral("x"), QStringLiteral("sparkles"), AppTheme::textPrimary);
    EmptyStateView empty(QStringLiteral("No memo"), QStringLiteral("sparkles"), QStringLiteral("Later"));
    // The appearance changes after both widgets exist, so the checks below prove they follow the
    // change rather than read the theme once when built.
    Theme::instance().setAppearance(AppAppearanceScheme::dark, false);
    auto* label = message.findChild<QLabel*>();
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Theme::instance().color(AppTheme::textPrimary));
    for (auto* child : empty.findChildren<QLabel*>()) {
        // No empty-state label may keep the light value of textPrimary once the theme is dark.
        EXPECT_NE(child->palette().color(QPalette::WindowText), Theme::toQColor(AppTheme::textPrimary.light));
    }
    Theme::instance().setAppearance(AppAppearanceScheme::light, false);
}

TEST_F(SharedSmallViewsTest, EmptyStateViewIsOneElementWithABoundedMessage) {
    EmptyStateView empty(QStringLiteral("A & B"), QStringLiteral("sparkles"), QStringLiteral("<i>later</i>"));
    // The accessible name joins title and message with ", " and keeps markup as text: "A & B" and
    // "<i>later</i>" give "A & B, <i>later</i>".
    EXPECT_EQ(empty.accessibleName(), QStringLiteral("A & B, <i>later</i>"));
    const auto labels = empty.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    for (auto* label : labels) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    // Only the second label, the message, is capped at kMessageMaximumWidth.
    EXPECT_EQ(labels[1]->maximumWidth(), EmptyStateView::kMessageMaximumWidth);
    empty.setTexts(QStringLiteral("T"), QStringLiteral("M"));
    EXPECT_EQ(empty.title(), QStringLiteral("T"));
    EXPECT_EQ(empty.message(), QStringLiteral("M"));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
