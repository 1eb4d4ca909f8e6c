#include "ui/transcript/SearchTranscriptVisual.h"

#include "app/model/AppLocalization.h"
#include "core/theme/AppTheme.h"
#include "ui/theme/Symbol.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace vz {

namespace {

constexpr int kHorizontalPadding = 12;
constexpr int kVerticalPadding = 8;
constexpr int kSpacing = 7;

int symbolSize() {
    return QFontMetrics(textStyleFont(TextStyle::caption)).height();
}

void applyColors(QLineEdit& field) {
    QPalette palette = field.palette();
    const QColor muted = Theme::instance().color(AppTheme::textMuted);
    palette.setColor(QPalette::Text, muted);
    palette.setColor(QPalette::PlaceholderText, muted);
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    field.setPalette(palette);
}

} // namespace

SearchTranscriptVisual::SearchTranscriptVisual(AppLanguage language, QWidget* parent)
    : QWidget(parent), m_field(new QLineEdit(this)) {
    setObjectName(QStringLiteral("transcriptSearch"));
    m_field->setObjectName(QStringLiteral("transcriptSearchField"));
    m_field->setFrame(false);
    m_field->setFont(textStyleFont(TextStyle::caption));
    m_field->setPlaceholderText(AppLocalization::value(AppText::searchTranscript, language));
    m_field->setAccessibleName(AppLocalization::value(AppText::searchTranscript, language));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setTextMargins(0, 0, 0, 0);
    m_field->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    applyColors(*m_field);
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        applyColors(*m_field);
        update();
    });
    connect(m_field, &QLineEdit::textChanged, this, &SearchTranscriptVisual::textChanged);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);
}

QString SearchTranscriptVisual::text() const {
    return m_field->text();
}

void SearchTranscriptVisual::setText(const QString& text) {
    m_field->setText(text);
}

QSize SearchTranscriptVisual::sizeHint() const {
    const int height = std::max(m_field->sizeHint().height(), symbolSize()) + 2 * kVerticalPadding;
    return {kIdealWidth, height};
}

QSize SearchTranscriptVisual::minimumSizeHint() const {
    return {kMinimumWidth, sizeHint().height()};
}

void SearchTranscriptVisual::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int fieldLeft = kHorizontalPadding + symbolSize() + kSpacing;
    const int fieldHeight = m_field->sizeHint().height();
    m_field->setGeometry(fieldLeft, (height() - fieldHeight) / 2,
                         std::max(0, width() - fieldLeft - kHorizontalPadding), fieldHeight);
}

void SearchTranscriptVisual::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::instance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(body, body.height() / 2, body.height() / 2);
    painter.fillPath(capsule, theme.color(AppTheme::controlFill));
    painter.setPen(QPen(theme.color(AppTheme::strokeSubtle), 1));
    painter.drawPath(capsule);
    const int size = symbolSize();
    Symbol::paint(painter, QRectF(kHorizontalPadding, (height() - size) / 2.0, size, size),
                  QStringLiteral("magnifyingglass"), theme.color(AppTheme::textMuted));
}

} // namespace vz
