#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vz::test {

// Holds each key press and release that comes from the window system and delivers it again on
// request, as a screen reader's accessibility bridge does once the reader has seen the key. Like the
// bridge's, its filter was there before the menu bar's Alt navigation put its own in front of it.
class KeyHolder : public QObject {
public:
    KeyHolder() { qApp->installEventFilter(this); }
    ~KeyHolder() override {
        for (auto& [target, event] : m_held) {
            delete event;
        }
    }

    // Keys from now on pass at once.
    void letGo() { qApp->removeEventFilter(this); }

    void deliverNext() {
        ASSERT_FALSE(m_held.empty());
        auto [target, event] = m_held.front();
        m_held.erase(m_held.begin());
        QCoreApplication::postEvent(target, event);
        QCoreApplication::sendPostedEvents();
    }

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (!event->spontaneous() ||
            (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        m_held.emplace_back(target, new QKeyEvent(key->type(), key->key(), key->modifiers(), key->text()));
        return true;
    }

private:
    std::vector<std::pair<QPointer<QObject>, QKeyEvent*>> m_held;
};

} // namespace vz::test
