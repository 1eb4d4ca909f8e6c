#pragma once

#include <QWidget>

namespace vz {

class AppModel;

// The inline guide that installs the memo harness's agent tool.
class MemoHarnessInstallGuideView : public QWidget {
    Q_OBJECT
public:
    MemoHarnessInstallGuideView(AppModel& model, QWidget* parent = nullptr);
};

} // namespace vz
