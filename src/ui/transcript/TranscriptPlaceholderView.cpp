#include "ui/transcript/TranscriptPlaceholderView.h"

#include "core/theme/AppTheme.h"
#include "ui/controls/StatusNotice.h"
#include "ui/theme/Symbol.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vz {

namespace {

constexpr int kPadding = 26;
constexpr int kSpacing = 12;
constexpr int kMinimumHeight = 180;
constexpr int kSymbolSize = 30;
constexpr double kCornerRadius = 18;

void setColor(QLabel& label, const QColor& color) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

} // namespace

TranscriptPlaceholderView::TranscriptPlaceholderView(const QString& symbol, const QString& title,
                                                     const QString& message, Told told, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_symbolLabel(new QLabel(this)), m_title(new QLabel(title, this)),
      m_message(told == Told::messageAsItShows ? new StatusNotice(this) : new QLabel(this)) {
    m_message->setText(message);
    m_symbolLabel->setAlignment(Qt::AlignCenter);
    m_symbolLabel->setAccessibleName(QString());
    m_title->setObjectName(QStringLiteral("placeholderTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textStyleFont(TextStyle::headline, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_message->setObjectName(QStringLiteral("placeholderMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setFont(textStyleFont(TextStyle::callout));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kSpacing);
    layout->addStretch(1);
    layout->addWidget(m_symbolLabel);
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    layout->addStretch(1);
    setMinimumHeight(kMinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    applyColors();
    connect(&Theme::instance(), &Theme::changed, this, &TranscriptPlaceholderView::applyColors);
}

QString TranscriptPlaceholderView::title() const {
    return m_title->text();
}

QString TranscriptPlaceholderView::message() const {
    return m_message->text();
}

void TranscriptPlaceholderView::applyColors() {
    const Theme& theme = Theme::instance();
    const QColor muted = theme.color(AppTheme::textMuted);
    m_symbolLabel->setPixmap(Symbol::pixmap(m_symbol, kSymbolSize, muted, devicePixelRatioF()));
    setColor(*m_title, theme.color(AppTheme::textPrimary));
    setColor(*m_message, muted);
    update();
}

void TranscriptPlaceholderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(card, Theme::instance().color(AppTheme::card, 0.74));
}

} // namespace vz
