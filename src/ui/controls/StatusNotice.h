#pragma once

#include <QLabel>

class QAccessibleInterface;

namespace vz {

// A one-line status (plain text) that a screen reader hears whenever it changes, wherever the
// keyboard is: to assistive tools it is a notification, which the desktop's readers speak as it
// shows, and a change shows it anew. A detail that the line does not show (what the status is about
// right now) is its description, read after it.
class StatusNotice : public QLabel {
    Q_OBJECT

public:
    explicit StatusNotice(QWidget* parent = nullptr);

    // Shows `status`; a change of it or of `detail` is told while the line is on screen.
    void setStatus(const QString& status, const QString& detail = {});
    const QString& detail() const { return m_detail; }

    static QAccessibleInterface* createAccessibleInterface(QWidget* widget);

private:
    QString m_detail;
};

} // namespace vz
