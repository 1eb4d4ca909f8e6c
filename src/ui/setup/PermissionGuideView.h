#pragma once

#include <QWidget>

namespace vz {

class AppModel;

// The inline guide that asks for the two recording accesses.
class PermissionGuideView : public QWidget {
    Q_OBJECT
public:
    PermissionGuideView(AppModel& model, QWidget* parent = nullptr);
};

} // namespace vz
