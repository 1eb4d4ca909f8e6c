#include "ui/main/ProcessingStatusView.h"

#include "app/model/AppLocalization.h"
#include "app/model/AppSpeechModel.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/Spinner.h"
#include "ui/controls/ThemedLabel.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vz {

ProcessingStatusView::ProcessingStatusView(const RecordingSession& session, AppLanguage language,
                                           QWidget* parent)
    : QWidget(parent), m_language(language) {
    auto* spinner = new Spinner(16, this);
    m_title = new ThemedLabel(QString(), TextStyle::callout, AppTheme::textPrimary, QFont::DemiBold, this);
    m_status = new ThemedLabel(QString(), TextStyle::caption, AppTheme::textMuted, std::nullopt, this);
    // One line: a long status is cut rather than wrapped.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_status);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(spinner, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    setSession(session);
}

void ProcessingStatusView::setSession(const RecordingSession& session) {
    m_session = session;
    refresh();
}

void ProcessingStatusView::setDownloadProgress(std::optional<double> progress) {
    m_downloadProgress = progress;
    refresh();
}

void ProcessingStatusView::refresh() {
    const RecordingSession& session = m_session;
    const QString title = AppLocalization::processingStateTitle(session.state, m_language);
    if (m_title->text() != title) {
        m_title->setText(title);
    }
    const bool downloading = m_downloadProgress && session.state == ProcessingState::transcribing;
    const QString status = downloading ? AppSpeechModel::downloadMessage(*m_downloadProgress, m_language)
                           : session.statusMessage ? QString::fromStdString(*session.statusMessage)
                                                   : QString();
    if (m_status->text() != status) {
        m_status->setText(status);
    }
    m_status->setVisible(downloading || session.statusMessage.has_value());
    setAccessibleName(status.isEmpty() ? title : title + QStringLiteral(", ") + status);
}

QString ProcessingStatusView::titleText() const {
    return m_title->text();
}

QString ProcessingStatusView::statusText() const {
    return m_status->text();
}

bool ProcessingStatusView::showsStatus() const {
    return !m_status->isHidden();
}

void ProcessingStatusView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = Theme::instance();
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(theme.color(AppTheme::card, 0.74));
    painter.setPen(QPen(theme.color(AppTheme::strokeSubtle), 1));
    painter.drawRoundedRect(card, 14, 14);
}

} // namespace vz
