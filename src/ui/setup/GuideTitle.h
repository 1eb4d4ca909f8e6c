#pragma once

#include "ui/controls/ThemedLabel.h"

class QAccessibleInterface;

namespace vz {

// A setup guide's title. An announced guide's title is, to assistive tools, a notification, which
// the desktop's screen readers speak as it shows: the title, then what the guide asks (its
// description), each once. A reader speaks a notification with every label it holds, so the guide
// itself, whose cards hold labels of their own, is not one. A quiet guide's title is a plain label.
class GuideTitle : public ThemedLabel {
    Q_OBJECT

public:
    GuideTitle(const QString& title, bool announced, QWidget* parent = nullptr);

    bool isAnnounced() const { return m_announced; }
    // What the guide asks, told after an announced title.
    const QString& asked() const { return m_asked; }
    void setAsked(const QString& asked);

    // Null for a quiet title, which keeps Qt's own interface of a label.
    static QAccessibleInterface* createAccessibleInterface(QWidget* widget);

private:
    bool m_announced;
    QString m_asked;
};

} // namespace vz
