#pragma once

#include <QWidget>

namespace vz {

// A centred symbol, title and message for an empty pane.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const QString& title, const QString& systemImage, const QString& message,
                   QWidget* parent = nullptr);
};

} // namespace vz
