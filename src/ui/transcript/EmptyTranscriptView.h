#pragma once

#include <QWidget>

namespace vz {

// Shown where a transcript would be while there is none.
class EmptyTranscriptView : public QWidget {
    Q_OBJECT
public:
    EmptyTranscriptView(QWidget* parent = nullptr);
};

} // namespace vz
