#pragma once

#include <QWidget>

namespace vz {

class AppModel;

// The library: search, tag filter and one row per session.
class LibraryPane : public QWidget {
    Q_OBJECT
public:
    LibraryPane(AppModel& model, QWidget* parent = nullptr);

private:
    AppModel& m_model;
};

} // namespace vz
