#include "ui/main/WorkspaceHeader.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppModel.h"
#include "core/text/DateFormat.h"
#include "core/text/DurationFormat.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/SymbolView.h"
#include "ui/controls/ThemedLabel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vz {

QString formatHeaderDate(DateTime date, AppLanguage language) {
    return QString::fromStdString(
        formatDate(date, language, DateFormatStyle::mediumStyle, DateFormatStyle::shortStyle));
}

WorkspaceHeader::WorkspaceHeader(AppModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    m_title = new ThemedLabel(QString(), TextStyle::title3, AppTheme::textPrimary, QFont::DemiBold, this);
    m_title->setObjectName(QStringLiteral("headerTitle"));
    m_title->setMaximumLines(2);
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    const QFont callout = textStyleFont(TextStyle::callout, QFont::DemiBold);
    auto* pencil =
        new SymbolView(QStringLiteral("pencil"), QFontMetrics(callout).height(), AppTheme::textMuted, this);

    m_date = new ThemedLabel(QString(), TextStyle::callout, AppTheme::textMuted, std::nullopt, this);
    m_date->setObjectName(QStringLiteral("headerDate"));
    const int calendarSize = QFontMetrics(m_date->font()).height();
    auto* calendar = new SymbolView(QStringLiteral("calendar"), calendarSize, AppTheme::textMuted, this);
    auto* bullet = new ThemedLabel(QStringLiteral("\u2022"), TextStyle::callout, AppTheme::textMuted,
                                   std::nullopt, this);
    m_duration = new ThemedLabel(QString(), TextStyle::callout, AppTheme::textMuted, std::nullopt, this);
    m_duration->setObjectName(QStringLiteral("headerDuration"));
    m_duration->setFont(digitFont(m_duration->font()));

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(pencil, 0, Qt::AlignVCenter);

    auto* dateRow = new QHBoxLayout;
    dateRow->setSpacing(9);
    auto* dateLabel = new QHBoxLayout;
    dateLabel->setSpacing(6);
    dateLabel->addWidget(calendar);
    dateLabel->addWidget(m_date);
    dateRow->addLayout(dateLabel);
    dateRow->addWidget(bullet);
    dateRow->addWidget(m_duration);
    dateRow->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addLayout(titleRow);
    column->addLayout(dateRow);
    refresh();
}

QString WorkspaceHeader::titleText() const {
    return m_title->text();
}

QString WorkspaceHeader::dateText() const {
    return m_date->text();
}

QString WorkspaceHeader::durationText() const {
    return m_duration->text();
}

void WorkspaceHeader::refresh() {
    const AppLanguage language = m_model.appLanguage();
    const std::optional<RecordingSession> session = m_model.selectedSession();
    const QString title = session ? QString::fromStdString(session->title)
                                  : AppLocalization::value(AppText::newRecording, language);
    const QString date = formatHeaderDate(session ? session->startedAt : m_model.now(), language);
    const QString duration =
        QString::fromStdString(formatDuration(session ? m_model.displayDuration(*session) : 0.0));
    // Only what changed is set, so a running clock does not re-layout the title.
    if (m_title->text() != title) {
        m_title->setText(title);
    }
    if (m_date->text() != date) {
        m_date->setText(date);
    }
    if (m_duration->text() != duration) {
        m_duration->setText(duration);
    }
}

} // namespace vz
