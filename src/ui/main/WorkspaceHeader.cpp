#include "ui/main/WorkspaceHeader.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppLibrary.h"
#include "app/model/AppRecording.h"
#include "core/text/DateFormat.h"
#include "core/text/DurationFormat.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/SymbolView.h"
#include "ui/controls/ThemedLabel.h"

#include <QFontMetrics>
#include <QTextLayout>

#include <cmath>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vz {

QString formatHeaderDate(DateTime date, AppLanguage language) {
    return QString::fromStdString(
        formatDate(date, language, DateFormatStyle::mediumStyle, DateFormatStyle::shortStyle));
}

WorkspaceHeader::WorkspaceHeader(const AppLibrary& library, const AppRecording& recording,
                                 AppLanguage language, QWidget* parent)
    : QWidget(parent), m_library(library), m_recording(recording), m_language(language) {
    m_title = new ThemedLabel(QString(), TextStyle::title3, AppTheme::textPrimary, QFont::DemiBold, this);
    m_title->setObjectName(QStringLiteral("headerTitle"));
    m_title->setMaximumLines(2);
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    const QFont callout = textStyleFont(TextStyle::callout, QFont::DemiBold);
    m_pencil =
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
    titleRow->addWidget(m_title);
    titleRow->addWidget(m_pencil, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);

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
    return m_titleText;
}

QString WorkspaceHeader::elidedToLines(const QString& text, const QFont& font, int width, int lines) {
    QTextLayout layout(text, font);
    layout.setTextOption(QTextOption(Qt::AlignLeft));
    layout.beginLayout();
    QString shown;
    for (int index = 0; index < lines; ++index) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        const QString part = text.mid(line.textStart(), line.textLength());
        if (index == lines - 1 && line.textStart() + line.textLength() < text.size()) {
            shown += QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
        } else {
            shown += part;
        }
    }
    layout.endLayout();
    return shown;
}

void WorkspaceHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitTitle();
}

void WorkspaceHeader::fitTitle() {
    // The title is as wide as its text (the pencil follows it) up to the room left beside the
    // pencil; beyond that it wraps to a second line and is cut at the tail.
    const int room = std::max(width() - m_pencil->width() - 8, 1);
    const int natural =
        static_cast<int>(std::ceil(QFontMetricsF(m_title->font()).horizontalAdvance(m_titleText))) + 1;
    const int titleWidth = std::min(natural, room);
    m_title->setFixedWidth(titleWidth);
    const QString shown = elidedToLines(m_titleText, m_title->font(), titleWidth, 2);
    if (m_title->text() != shown) {
        m_title->setText(shown);
    }
    m_title->setAccessibleName(m_titleText);
}

QString WorkspaceHeader::dateText() const {
    return m_date->text();
}

QString WorkspaceHeader::durationText() const {
    return m_duration->text();
}

void WorkspaceHeader::refresh() {
    const AppLanguage language = m_language;
    const std::optional<RecordingSession> session = m_library.selectedSession();
    const QString title = session ? QString::fromStdString(session->title)
                                  : AppLocalization::value(AppText::newRecording, language);
    const QString date = formatHeaderDate(session ? session->startedAt : m_library.now(), language);
    const QString duration =
        QString::fromStdString(formatDuration(session ? m_recording.displayDuration(*session) : 0.0));
    // Only what changed is set, so a running clock does not re-layout the title.
    if (m_titleText != title) {
        m_titleText = title;
        fitTitle();
    }
    if (m_date->text() != date) {
        m_date->setText(date);
    }
    if (m_duration->text() != duration) {
        m_duration->setText(duration);
    }
}

} // namespace vz
