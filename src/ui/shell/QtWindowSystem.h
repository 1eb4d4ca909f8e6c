#pragma once

#include "app/shell/WindowSystem.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace vz {

// Our top-level widgets as the shell's window logic sees them. The front-to-back order is our own
// record of activations (the desktop does not tell it everywhere). While our windows are hidden
// from the taskbar, every top-level window shown later is hidden as well.
class QtWindowSystem final : public QObject, public WindowSystem {
    Q_OBJECT
public:
    // `trayAvailable` says whether the desktop can bring a window back without the taskbar.
    explicit QtWindowSystem(std::function<bool()> trayAvailable, QObject* parent = nullptr);
    ~QtWindowSystem() override;

    // A window of ours, known from now on (until it is destroyed).
    void addWindow(QWidget& window);

    std::vector<Window> windows() const override;
    std::vector<Window> orderedWindows() const override;
    QString title(Window window) const override;
    bool isVisible(Window window) const override;
    bool isMinimized(Window window) const override;
    bool canBecomeKey(Window window) const override;
    Window keyWindow() const override;
    Window mainWindow() const override;
    void activateApplication() override;
    void deminiaturize(Window window) override;
    void makeKeyAndOrderFront(Window window) override;
    void orderBehind(Window window, Window anchor) override;
    bool canHideFromTaskbar() const override;
    void setHiddenFromTaskbar(bool hidden) override;
    bool isHiddenFromTaskbar() const { return m_hiddenFromTaskbar; }
    void post(int delayMs, std::function<void()> work) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* widget(Window window) const;
    void moveToFront(QWidget* window);
    void applyTaskbarState(QWidget& window);

    std::function<bool()> m_trayAvailable;
    std::vector<QPointer<QWidget>> m_windows;
    // Most recently activated first.
    std::vector<QPointer<QWidget>> m_activationOrder;
    bool m_hiddenFromTaskbar = false;
};

} // namespace vz
