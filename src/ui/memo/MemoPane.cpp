#include "ui/memo/MemoPane.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppHarnesses.h"
#include "app/model/AppLibrary.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/FooterLine.h"
#include "ui/controls/EmptyStateView.h"
#include "ui/memo/MemoCheckSection.h"
#include "ui/memo/MemoDetailsView.h"
#include "ui/memo/MemoSection.h"
#include "ui/memo/MemoSegmentedControl.h"
#include "ui/memo/MemoTagSection.h"
#include "ui/theme/Theme.h"
#include "ui/window/ThemedScrollArea.h"

#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vz {

namespace {

constexpr int kColumnPadding = 16;
constexpr int kColumnSpacing = 22;

QStringList toStringList(const std::vector<std::string>& items) {
    QStringList result;
    result.reserve(static_cast<qsizetype>(items.size()));
    for (const std::string& item : items) {
        result << QString::fromStdString(item);
    }
    return result;
}

EmptyStateView* placeholder(const QString& name, const QString& title, const QString& symbol,
                            const QString& message, QWidget* parent) {
    auto* view = new EmptyStateView(title, symbol, message, parent);
    view->setObjectName(name);
    view->setAccessibleName(title);
    view->setAccessibleDescription(message);
    return view;
}

} // namespace

MemoPane::MemoPane(AppLibrary& library, AppHarnesses& harnesses, AppLanguage language, QWidget* parent)
    : QWidget(parent), m_library(library), m_harnesses(harnesses), m_language(language),
      m_tabs(new MemoSegmentedControl(MemoTab::memo, {kAllMemoTabs.begin(), kAllMemoTabs.end()}, language,
                                      this)),
      m_scroll(new ThemedScrollArea(Qt::Vertical, true, this)) {
    setObjectName(QStringLiteral("memoPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* tabsRow = new QVBoxLayout;
    tabsRow->setContentsMargins(16, 12, 16, 10);
    tabsRow->addWidget(m_tabs);
    layout->addLayout(tabsRow);
    layout->addWidget(m_scroll, 1);

    connect(m_tabs, &MemoSegmentedControl::selectionChanged, this, &MemoPane::rebuild);
    connect(&library, &AppLibrary::currentMemoChanged, this, &MemoPane::rebuild);
    connect(&library, &AppLibrary::currentTranscriptChanged, this, &MemoPane::rebuild);
    connect(&library, &AppLibrary::selectedSessionIDChanged, this, &MemoPane::rebuild);
    connect(&library, &AppLibrary::sessionsChanged, this, &MemoPane::rebuild);
    connect(&harnesses, &AppHarnesses::selectedHarnessChanged, this, &MemoPane::rebuild);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    rebuild();
}

MemoTab MemoPane::selectedTab() const {
    return m_tabs->selection();
}

void MemoPane::setSelectedTab(MemoTab tab) {
    m_tabs->setSelection(tab);
}

void MemoPane::rebuild() {
    const int scrollPosition = m_content ? m_scroll->verticalScrollBar()->value() : 0;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("memoColumn"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(kColumnPadding, kColumnPadding, kColumnPadding, kColumnPadding);
    layout->setSpacing(kColumnSpacing);
    const AppLanguage language = m_language;
    if (selectedTab() == MemoTab::details) {
        layout->addWidget(new MemoDetailsView(m_library.selectedSession(), m_library.currentTranscript(),
                                              language, content));
    } else {
        addMemoContent(*layout);
    }
    layout->addStretch(1);
    m_content = content;
    m_scroll->setContent(content);
    m_scroll->verticalScrollBar()->setValue(scrollPosition);
}

void MemoPane::addMemoContent(QVBoxLayout& layout) {
    QWidget* content = layout.parentWidget();
    const AppLanguage language = m_language;
    const auto text = [language](AppText key) { return AppLocalization::value(key, language); };
    if (const auto& memo = m_library.currentMemo()) {
        auto* summary =
            new MemoSection(text(AppText::summary), {QString::fromStdString(memo->summary)}, content);
        summary->setObjectName(QStringLiteral("memoSummary"));
        layout.addWidget(summary);
        auto* topics = new MemoTagSection(
            text(AppText::topics), toStringList(memo->tags.empty() ? memo->topics : memo->tags), content);
        topics->setObjectName(QStringLiteral("memoTopics"));
        layout.addWidget(topics);
        const std::pair<AppText, const std::vector<std::string>*> lists[] = {
            {AppText::decisions, &memo->decisions},
            {AppText::actionItems, &memo->actionItems},
            {AppText::questions, &memo->questions},
        };
        for (const auto& [key, items] : lists) {
            auto* section = new MemoCheckSection(text(key), toStringList(*items), content);
            section->setObjectName(QStringLiteral("memo-") + QString::fromLatin1(rawValue(key).data()));
            layout.addWidget(section);
        }
        layout.addWidget(new FooterLine(memo->memoHarness.value_or(MemoHarness::codex), language, content));
        return;
    }
    const MemoHarness harness = m_harnesses.selectedHarness();
    const auto session = m_library.selectedSession();
    if (session && session->state == ProcessingState::memoFailed) {
        layout.addWidget(placeholder(QStringLiteral("memoFailed"), text(AppText::memoFailed),
                                     QStringLiteral("exclamationmark.triangle"),
                                     AppLocalization::memoFailedMessage(harness, language), content));
        return;
    }
    layout.addWidget(placeholder(QStringLiteral("noMemoYet"), text(AppText::noMemoYet),
                                 QStringLiteral("sparkles"),
                                 AppLocalization::noMemoMessage(harness, language), content));
}

void MemoPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::instance().color(AppTheme::inspectorBackground));
}

} // namespace vz
