#pragma once

#include <QWidget>

namespace vz {

// Three small animated bars marking the selected library row.
class MiniWaveIcon : public QWidget {
    Q_OBJECT
public:
    MiniWaveIcon(QWidget* parent = nullptr);
};

} // namespace vz
