#include "ui/controls/KeyboardShortcutHost.h"

#include <QApplication>
#include <QKeyEvent>

namespace vz {

namespace {

constexpr Qt::KeyboardModifiers kModifierKeys =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// The key's character as if no modifier were held.
QString keyCharacters(const QKeyEvent& event) {
    const int key = event.key();
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) {
        return QString(QChar(key));
    }
    return event.text();
}

} // namespace

KeyboardShortcutHost::KeyboardShortcutHost(QString key, Qt::KeyboardModifiers modifiers,
                                           std::function<void()> action, QWidget* parent)
    : QWidget(parent), m_key(std::move(key)), m_modifiers(modifiers), m_action(std::move(action)) {
    setObjectName(QStringLiteral("keyboardShortcutHost"));
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

KeyboardShortcutHost::~KeyboardShortcutHost() {
    remove();
}

void KeyboardShortcutHost::setShortcut(QString key, Qt::KeyboardModifiers modifiers,
                                       std::function<void()> action) {
    m_key = std::move(key);
    m_modifiers = modifiers;
    m_action = std::move(action);
}

void KeyboardShortcutHost::install() {
    if (!m_installed) {
        qApp->installEventFilter(this);
        m_installed = true;
    }
}

void KeyboardShortcutHost::remove() {
    if (m_installed) {
        qApp->removeEventFilter(this);
        m_installed = false;
    }
}

void KeyboardShortcutHost::showEvent(QShowEvent* event) {
    install();
    QWidget::showEvent(event);
}

void KeyboardShortcutHost::hideEvent(QHideEvent* event) {
    remove();
    QWidget::hideEvent(event);
}

bool KeyboardShortcutHost::matches(const QObject* receiver, const QKeyEvent& event) const {
    // Widgets only: the same press also passes the window object on its way to the focus widget.
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    if (widget == nullptr || widget->window() != window()) {
        return false;
    }
    const Qt::KeyboardModifiers held = event.modifiers() & kModifierKeys;
    if ((held & m_modifiers) != m_modifiers) {
        return false;
    }
    const QString characters = keyCharacters(event);
    return !characters.isEmpty() && characters.toLower() == m_key.toLower();
}

bool KeyboardShortcutHost::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (!matches(watched, *key)) {
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the press so no application shortcut takes it; the action runs on the press.
        event->accept();
        return true;
    }
    if (m_action) {
        m_action();
    }
    return true;
}

} // namespace vz
