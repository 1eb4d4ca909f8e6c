#include "ui/library/SearchVisualField.h"

#include "app/model/AppLocalization.h"
#include "core/theme/AppTheme.h"
#include "ui/theme/Symbol.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace vz {

namespace {

constexpr double kCornerRadius = 12;

} // namespace

SearchVisualField::SearchVisualField(AppLanguage language, QWidget* parent)
    : QWidget(parent), m_symbol(new QLabel(this)), m_field(new QLineEdit(this)), m_hint(new QLabel(this)) {
    setObjectName(QStringLiteral("searchVisualField"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    m_field->setObjectName(QStringLiteral("librarySearch"));
    m_field->setFrame(false);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setFont(textStyleFont(TextStyle::callout));
    m_field->setPlaceholderText(AppLocalization::value(AppText::searchRecordings, language));
    m_field->setClearButtonEnabled(false);
    m_field->setAccessibleName(AppLocalization::value(AppText::searchRecordings, language));
    m_hint->setObjectName(QStringLiteral("librarySearchHint"));
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setText(shortcutHint(language));
    m_hint->setFont(textStyleFont(TextStyle::caption));
    m_symbol->setFixedSize(QFontMetrics(textStyleFont(TextStyle::callout)).height(),
                           QFontMetrics(textStyleFont(TextStyle::callout)).height());
    layout->addWidget(m_symbol);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_hint);
    connect(m_field, &QLineEdit::textChanged, this, &SearchVisualField::textChanged);
    connect(&Theme::instance(), &Theme::changed, this, &SearchVisualField::applyTheme);
    applyTheme();
}

QString SearchVisualField::text() const {
    return m_field->text();
}

QString SearchVisualField::shortcutHint(AppLanguage) {
    // The same key names in every language of the interface.
    return QStringLiteral("Ctrl+F");
}

void SearchVisualField::applyTheme() {
    const Theme& theme = Theme::instance();
    m_symbol->setPixmap(Symbol::pixmap(QStringLiteral("magnifyingglass"), m_symbol->width(),
                                       theme.color(AppTheme::textMuted), devicePixelRatioF()));
    QPalette field = m_field->palette();
    field.setColor(QPalette::Text, theme.color(AppTheme::textPrimary));
    field.setColor(QPalette::PlaceholderText, theme.color(AppTheme::textMuted));
    field.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(field);
    QPalette hint = m_hint->palette();
    hint.setColor(QPalette::WindowText, theme.color(AppTheme::textMuted, 0.75));
    m_hint->setPalette(hint);
    update();
}

void SearchVisualField::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::instance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, theme.color(AppTheme::controlFill));
    painter.setPen(QPen(theme.color(AppTheme::strokeSubtle), 1));
    painter.drawPath(shape);
}

} // namespace vz
