#pragma once

#include <QWidget>

#include <functional>

namespace vz {

// A shortcut without a menu item that works only in the host's own window: an invisible child of
// the view that owns it. While the host is shown an application event filter watches key
// presses; a press in the same window with at least the required modifiers (extra ones are fine)
// and the key, compared case-insensitively, runs the action and goes no further — a focused line
// edit does not see it. Hidden or destroyed, the host watches nothing.
class KeyboardShortcutHost : public QWidget {
    Q_OBJECT

public:
    KeyboardShortcutHost(QString key, Qt::KeyboardModifiers modifiers, std::function<void()> action,
                         QWidget* parent);
    ~KeyboardShortcutHost() override;

    void setShortcut(QString key, Qt::KeyboardModifiers modifiers, std::function<void()> action);
    bool isWatching() const { return m_installed; }
    // Whether a key event delivered to `receiver` is this shortcut.
    bool matches(const QObject* receiver, const class QKeyEvent& event) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void install();
    void remove();

    QString m_key;
    Qt::KeyboardModifiers m_modifiers;
    std::function<void()> m_action;
    bool m_installed = false;
};

} // namespace vz
