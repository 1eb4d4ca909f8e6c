#include "ui/controls/EmptyStateView.h"

#include "core/theme/AppTheme.h"
#include "ui/controls/SymbolView.h"
#include "ui/controls/ThemedLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vz {

EmptyStateView::EmptyStateView(const QString& title, const QString& systemImage, const QString& message,
                               QWidget* parent)
    : QWidget(parent) {
    m_symbol = new SymbolView(systemImage, kSymbolSize, AppTheme::textMuted, this);
    m_title = new ThemedLabel(title, TextStyle::title3, AppTheme::textPrimary, QFont::DemiBold, this);
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_title->setMaximumLines(2);
    m_message = new ThemedLabel(message, TextStyle::callout, AppTheme::textMuted, std::nullopt, this);
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_message->setWordWrap(true);
    m_message->setMaximumWidth(kMessageMaximumWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(12);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    // The message row takes the full width, so the wrapped height is measured at the width the
    // message gets; an aligned item would be measured at the full width and then narrowed.
    auto* messageRow = new QHBoxLayout;
    messageRow->addStretch(1);
    messageRow->addWidget(m_message, 100);
    messageRow->addStretch(1);
    layout->addLayout(messageRow);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setTexts(title, message);
}

QString EmptyStateView::title() const {
    return m_title->text();
}

QString EmptyStateView::message() const {
    return m_message->text();
}

void EmptyStateView::setTexts(const QString& title, const QString& message) {
    m_title->setText(title);
    m_message->setText(message);
    // The three parts are read as one element: the title, then the message.
    setAccessibleName(message.isEmpty() ? title : title + QStringLiteral(", ") + message);
}

void EmptyStateView::setSystemImage(const QString& systemImage) {
    m_symbol->setSymbol(systemImage);
}

} // namespace vz
