// Pages of the transcript and the memo pane on the demo library: the transcript as it shows,
// searched, and without results; the memo with tags, a failed memo, and the details tab.

#include "DemoModel.h"
#include "ScreenPages.h"

#include "app/model/AppModel.h"
#include "core/theme/AppTheme.h"
#include "ui/memo/MemoPane.h"
#include "ui/memo/MemoTab.h"
#include "ui/theme/Theme.h"
#include "ui/transcript/TranscriptSection.h"
#include "ui/window/ThemedScrollArea.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vz::screens {

namespace {

// A page painted like the window behind the pane it holds.
class Backdrop : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Theme& theme = Theme::instance();
        painter.fillRect(
            rect(),
            Theme::toQColor(AppTheme::windowBackground.resolved(theme.scheme()).withOpacity(1 / 0.76)));
        painter.fillRect(rect(), theme.color(AppTheme::workspaceBackground));
    }
};

void selectTitled(AppModel& model, const std::string& title) {
    for (const RecordingSession& session : model.library().sessions()) {
        if (session.title == title) {
            model.library().select(session.id);
            return;
        }
    }
}

QWidget* transcriptPage(AppLanguage language, const QString& search) {
    auto* page = new Backdrop;
    AppModel& model = makeDemoModel(language, page);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new ThemedScrollArea(Qt::Vertical, true, page);
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(24, 22, 24, 24);
    auto* section = new TranscriptSection(model.library(), model.appLanguage(), column);
    section->setSearchText(search);
    columnLayout->addWidget(section);
    columnLayout->addStretch(1);
    scroll->setContent(column);
    layout->addWidget(scroll);
    return page;
}

QWidget* memoPage(AppLanguage language, const std::string& title, MemoTab tab) {
    auto* page = new Backdrop;
    AppModel& model = makeDemoModel(language, page);
    if (!title.empty()) {
        selectTitled(model, title);
    }
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* pane = new MemoPane(model.library(), model.harnesses(), model.appLanguage(), page);
    pane->setSelectedTab(tab);
    layout->addWidget(pane);
    return page;
}

const ScreenPageRegistration kTranscript{
    {"transcript", {760, 720}, [](AppLanguage language) { return transcriptPage(language, {}); }}};
const ScreenPageRegistration kTranscriptSearched{
    {"transcript-searched", {420, 620}, [](AppLanguage language) {
         // Hides the first speaker: the others take the colours of the rows still shown.
         return transcriptPage(language, "designer");
     }}};
const ScreenPageRegistration kTranscriptNoResults{
    {"transcript-no-results", {420, 420}, [](AppLanguage language) {
         return transcriptPage(language, "zzz");
     }}};
const ScreenPageRegistration kMemo{
    {"memo", {340, 860}, [](AppLanguage language) { return memoPage(language, {}, MemoTab::memo); }}};
const ScreenPageRegistration kMemoFailed{{"memo-failed", {340, 520}, [](AppLanguage language) {
                                              return memoPage(language, "Design sync with the mobile team",
                                                              MemoTab::memo);
                                          }}};
const ScreenPageRegistration kMemoDetails{{"memo-details", {340, 720}, [](AppLanguage language) {
                                               return memoPage(language, {}, MemoTab::details);
                                           }}};

} // namespace

} // namespace vz::screens
