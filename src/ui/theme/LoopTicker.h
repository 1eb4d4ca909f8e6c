#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace vz {

// Repaints a looping widget about 60 times a second (or at its own interval), but only while its
// window is shown and not minimised: a hidden spinner costs nothing.
class LoopTicker : public QObject {
    Q_OBJECT

public:
    explicit LoopTicker(QWidget* widget);

    bool isRunning() const { return m_timer.isActive(); }
    void setEnabled(bool enabled);
    void setInterval(int milliseconds) { m_timer.setInterval(milliseconds); }
    int interval() const { return m_timer.interval(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    QWidget* m_widget;
    QPointer<QWidget> m_window;
    QTimer m_timer;
    bool m_enabled = true;
};

} // namespace vz
