#pragma once

#include <QWidget>

namespace vz {

class AppModel;

// The selected session's transcript in the workspace.
class TranscriptSection : public QWidget {
    Q_OBJECT
public:
    TranscriptSection(AppModel& model, QWidget* parent = nullptr);

private:
    AppModel& m_model;
};

} // namespace vz
