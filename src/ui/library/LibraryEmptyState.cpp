/*
 * Shows a centred placeholder made of a symbol, a title and a message. setContent stores the
 * symbol name, sets both texts and the combined accessible name, then calls applyTheme. applyTheme
 * draws the symbol pixmap in the muted colour and recolours the texts. It runs again on
 * Theme::changed and on a screen change, so colours and the pixmap's pixel ratio stay current.
 */
#include "ui/library/LibraryEmptyState.h"

#include "core/theme/AppTheme.h"
#include "ui/controls/StatusNotice.h"
#include "ui/theme/Symbol.h"
#include "ui/theme/TextStyle.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace vz {

namespace {

constexpr int kSymbolSize = 28;

// palette() returns a copy, so the changed copy must be set back.
void setTextColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

LibraryEmptyState::LibraryEmptyState(const QString& systemImage, const QString& title, const QString& message,
                                     QWidget* parent)
    : QWidget(parent), m_symbol(new QLabel(this)), m_title(new StatusNotice(this)),
      m_message(new QLabel(this)) {
    setObjectName(QStringLiteral("libraryEmptyState"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 32, 0, 32);
    layout->setSpacing(10);
    m_symbol->setAlignment(Qt::AlignCenter);
    // An empty name keeps the symbol out of what the placeholder says.
    m_symbol->setAccessibleName(QString());
    m_title->setObjectName(QStringLiteral("libraryEmptyTitle"));
    m_message->setObjectName(QStringLiteral("libraryEmptyMessage"));
    // The cast gives the braced list one element type, since m_title is a StatusNotice.
    for (QLabel* label : {static_cast<QLabel*>(m_title), m_message}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setWordWrap(true);
    }
    m_title->setFont(textStyleFont(TextStyle::callout, QFont::DemiBold));
    m_message->setFont(textStyleFont(TextStyle::caption));
    layout->addWidget(m_symbol);
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    connect(&Theme::instance(), &Theme::changed, this, &LibraryEmptyState::applyTheme);
    // Called last, so that the first applyTheme finds every label built.
    setContent(systemImage, title, message);
}

void LibraryEmptyState::setContent(const QString& systemImage, const QString& title, const QString& message) {
    m_systemImage = systemImage;
    m_message->setText(message);
    // The title alone: the message names a control, which a reader would speak after it as if the
    // keyboard had moved there.
    m_title->setStatus(title);
    // One element for assistive technology.
    setAccessibleName(title + QStringLiteral(", ") + message);
    // The pixmap depends on m_systemImage, so new content redraws it.
    applyTheme();
}

QString LibraryEmptyState::title() const {
    return m_title->text();
}

QString LibraryEmptyState::message() const {
    return m_message->text();
}

void LibraryEmptyState::changeEvent(QEvent* event) {
    // A new screen may have another pixel ratio, so the pixmap is drawn again at the new ratio.
    if (event->type() == QEvent::ScreenChangeInternal) {
        applyTheme();
    }
    QWidget::changeEvent(event);
}

void LibraryEmptyState::applyTheme() {
    const Theme& theme = Theme::instance();
    const QColor muted = theme.color(AppTheme::textMuted);
    // An empty symbol name clears the pixmap, as for the blank placeholder LibraryPane starts
    // with.
    m_symbol->setPixmap(m_systemImage.isEmpty()
                            ? QPixmap()
                            : Symbol::pixmap(m_systemImage, kSymbolSize, muted, devicePixelRatioF()));
    setTextColor(m_title, theme.color(AppTheme::textPrimary));
    setTextColor(m_message, muted);
}

} // namespace vz
