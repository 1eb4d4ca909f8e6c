#pragma once

#include <QAccessibleWidget>
#include <QString>

#include <functional>

class QLabel;

namespace vz {

// A label as assistive tools see a notification, which the desktop's screen readers speak as it
// shows, wherever the keyboard is: its text is the name, and `detail` (what the label does not show)
// the description read after it.
class LabelNoticeAccessible : public QAccessibleWidget {
public:
    LabelNoticeAccessible(QLabel* label, std::function<QString()> detail);

    QString text(QAccessible::Text type) const override;

private:
    std::function<QString()> m_detail;
};

} // namespace vz
