#pragma once

#include <QMainWindow>

#include <functional>

namespace vz {

class AppModel;
class ContentView;

// The main window: the menu bar and the content. The application keeps running when it is closed:
// the desktop's close hides it while a tray item can bring it back, and otherwise only minimises it
// to the taskbar. Its title is fixed ("Parlo Radoz") in every language: the shell finds it by it.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMinimumContentWidth = 920;
    static constexpr int kMinimumContentHeight = 640;
    static constexpr int kDefaultWidth = 1320;
    static constexpr int kDefaultHeight = 820;

    explicit MainWindow(AppModel& model, QWidget* parent = nullptr);

    ContentView& content() const { return *m_content; }

    // Asked at each close from the desktop: whether a tray item is there now. Unset: none is.
    void setTrayItemPresent(std::function<bool()> present) { m_trayItemPresent = std::move(present); }

signals:
    // The content came on screen because the program showed the window (at launch, and every
    // time it is opened again after a close); not for a restore by the window manager.
    void contentShown();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ContentView* m_content;
    std::function<bool()> m_trayItemPresent;
    bool m_placed = false;
};

} // namespace vz
