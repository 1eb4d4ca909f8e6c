#pragma once

#include <QWidget>

namespace vz {

class AppModel;

// The capture card: microphone menu, level meter, record button and status.
class CaptureCard : public QWidget {
    Q_OBJECT
public:
    CaptureCard(AppModel& model, QWidget* parent = nullptr);
};

} // namespace vz
