#pragma once

#include <QWidget>

namespace vz {

class AppModel;

// The main window's content: the library, the recording workspace and the memo side by side.
class ContentView : public QWidget {
    Q_OBJECT
public:
    ContentView(AppModel& model, QWidget* parent = nullptr);

private:
    AppModel& m_model;
};

} // namespace vz
