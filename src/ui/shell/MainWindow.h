#pragma once

#include <QMainWindow>

namespace vz {

class AppModel;
class ContentView;

// The main window: the menu bar and the content. Closing it only hides it; the application keeps
// running. Its title is fixed ("Parlo Radoz") in every language: the shell finds it by it.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMinimumContentWidth = 920;
    static constexpr int kMinimumContentHeight = 640;
    static constexpr int kDefaultWidth = 1320;
    static constexpr int kDefaultHeight = 820;

    explicit MainWindow(AppModel& model, QWidget* parent = nullptr);

    ContentView& content() const { return *m_content; }

signals:
    // The content came on screen because the program showed the window (at launch, and every
    // time it is opened again after a close); not for a restore by the window manager.
    void contentShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ContentView* m_content;
    bool m_placed = false;
};

} // namespace vz
