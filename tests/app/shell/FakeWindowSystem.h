#pragma once

#include "app/shell/WindowSystem.h"

#include <QObject>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace vz::test {

// Windows as plain records, a front-to-back stack, a key window and a queue of deferred work
// that the test runs turn by turn. Every request is logged.
class FakeWindowSystem final : public WindowSystem {
public:
    struct State {
        QString title;
        bool visible = true;
        bool minimized = false;
        bool canBecomeKey = true;
    };

    Window add(const QString& title, bool visible = true, bool minimized = false) {
        m_objects.push_back(std::make_unique<QObject>());
        Window window = m_objects.back().get();
        m_states[window] = {title, visible, minimized, true};
        m_order.push_back(window);
        return window;
    }
    State& state(Window window) { return m_states.at(window); }
    void setFrontToBack(std::vector<Window> order) { m_order = std::move(order); }
    void setKey(Window window) { m_key = window; }
    Window key() const { return m_key; }
    const std::vector<Window>& stack() const { return m_order; }

    // Runs what is due by `elapsedMs` (0: the next turn), oldest first.
    void runDeferred(int elapsedMs) {
        std::deque<std::pair<int, std::function<void()>>> later;
        auto due = std::move(m_deferred);
        m_deferred.clear();
        for (auto& [delay, work] : due) {
            if (delay <= elapsedMs) {
                work();
            } else {
                later.emplace_back(delay - elapsedMs, std::move(work));
            }
        }
        for (auto& item : later) {
            m_deferred.push_back(std::move(item));
        }
    }
    std::size_t deferredCount() const { return m_deferred.size(); }

    std::vector<Window> windows() const override {
        std::vector<Window> result;
        for (const auto& object : m_objects) {
            result.push_back(object.get());
        }
        return result;
    }
    std::vector<Window> orderedWindows() const override { return m_order; }
    QString title(Window window) const override { return m_states.at(window).title; }
    bool isVisible(Window window) const override {
        const State& s = m_states.at(window);
        return s.visible && !s.minimized;
    }
    bool isMinimized(Window window) const override { return m_states.at(window).minimized; }
    bool canBecomeKey(Window window) const override { return m_states.at(window).canBecomeKey; }
    Window keyWindow() const override { return m_key; }
    Window mainWindow() const override { return nullptr; }
    void activateApplication() override { ++activations; }
    void deminiaturize(Window window) override {
        m_states.at(window).minimized = false;
        m_states.at(window).visible = true;
        ++deminiaturized;
    }
    void makeKeyAndOrderFront(Window window) override {
        State& s = m_states.at(window);
        if (s.minimized) {
            return;
        }
        s.visible = true;
        std::erase(m_order, window);
        m_order.insert(m_order.begin(), window);
        m_key = window;
    }
    void orderBehind(Window window, Window anchor) override {
        std::erase(m_order, window);
        m_order.insert(std::find(m_order.begin(), m_order.end(), anchor) + 1, window);
    }
    bool canHideFromTaskbar() const override { return hidingPossible; }
    void setHiddenFromTaskbar(bool hidden) override { hiddenFromTaskbar.push_back(hidden); }
    void post(int delayMs, std::function<void()> work) override {
        m_deferred.emplace_back(delayMs, std::move(work));
    }

    int activations = 0;
    int deminiaturized = 0;
    bool hidingPossible = true;
    std::vector<bool> hiddenFromTaskbar;

private:
    std::vector<std::unique_ptr<QObject>> m_objects;
    std::map<Window, State> m_states;
    std::vector<Window> m_order;
    Window m_key = nullptr;
    std::deque<std::pair<int, std::function<void()>>> m_deferred;
};

} // namespace vz::test
