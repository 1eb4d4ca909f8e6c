#pragma once

#include <QWidget>

namespace vz {

class AppModel;

// The selected session's memo.
class MemoPane : public QWidget {
    Q_OBJECT
public:
    MemoPane(AppModel& model, QWidget* parent = nullptr);

private:
    AppModel& m_model;
};

} // namespace vz
