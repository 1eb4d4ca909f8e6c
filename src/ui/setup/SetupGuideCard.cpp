#include "ui/setup/SetupGuideCard.h"

#include "core/theme/AppTheme.h"
#include "ui/controls/ThemedLabel.h"
#include "ui/setup/GuideTitle.h"
#include "ui/setup/SetupShimmerBar.h"
#include "ui/theme/Symbol.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace vz {

namespace {

constexpr double kCornerRadius = 18;
constexpr int kBadgeSide = 34;

// The round badge that leads the header; decoration only.
class GuideBadge : public QWidget {
public:
    GuideBadge(const QString& symbol, QWidget* parent) : QWidget(parent), m_symbol(symbol) {
        setFixedSize(kBadgeSide, kBadgeSide);
        setAccessibleName(QString());
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme& theme = Theme::instance();
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(AppTheme::accent, 0.16));
        painter.drawEllipse(QRectF(rect()));
        const double side = QFontMetrics(textStyleFont(TextStyle::headline)).height();
        const QRectF symbolRect((width() - side) / 2, (height() - side) / 2, side, side);
        Symbol::paint(painter, symbolRect, m_symbol, theme.color(AppTheme::accent));
    }

private:
    QString m_symbol;
};

} // namespace

SetupGuideCard::SetupGuideCard(const QString& symbol, const QString& title, const QString& subtitle,
                               QWidget* parent, Arrival arrival)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(15, 15, 15, 15);
    m_layout->setSpacing(14);

    m_header = new QHBoxLayout;
    m_header->setSpacing(12);
    m_header->addWidget(new GuideBadge(symbol, this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new GuideTitle(title, arrival == Arrival::announced, this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setAsked(subtitle);
    texts->addWidget(m_title);
    m_subtitle = new ThemedLabel(subtitle, TextStyle::callout, AppTheme::textMuted, std::nullopt, this);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_subtitle);
    m_header->addLayout(texts, 1);
    m_header->addSpacing(8 - m_header->spacing());
    m_layout->addLayout(m_header);

    m_shimmer = new SetupShimmerBar(this);
    m_shimmer->setObjectName(QStringLiteral("shimmerBar"));
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void SetupGuideCard::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
    m_title->setAsked(subtitle);
}

void SetupGuideCard::addHeaderButton(QWidget* button) {
    m_header->addWidget(button, 0, Qt::AlignTop);
}

QSize SetupGuideCard::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    if (width() > 0 && testAttribute(Qt::WA_Resized)) {
        hint.setHeight(heightForWidth(width()));
    }
    return hint;
}

int SetupGuideCard::heightForWidth(int width) const {
    return m_layout->totalHeightForWidth(width);
}

bool SetupGuideCard::event(QEvent* event) {
    // The height a width needs changes with the texts and with the cards' arrangement; the column
    // holding the guide keeps the old one until told.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
    }
    return QWidget::event(event);
}

void SetupGuideCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ground = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(ground, kCornerRadius, kCornerRadius);
    const Theme& theme = Theme::instance();
    painter.fillPath(shape, theme.color(AppTheme::card));
    painter.setPen(QPen(theme.color(AppTheme::strokeSubtle), 1));
    painter.drawPath(shape);
}

void SetupGuideCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) {
        updateGeometry();
    }
    m_shimmer->setGeometry(0, 0, width(), static_cast<int>(SetupShimmerBar::kSize.height()));
}

void SetupGuideCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        emit appeared();
    }
}

} // namespace vz
