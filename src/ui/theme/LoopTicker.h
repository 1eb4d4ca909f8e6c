#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vz {

// Repaints a looping widget about 60 times a second (or at its own interval), but only while its
// window is shown and not minimised: a hidden spinner costs nothing.
//
// Tickers of the same interval share one timer, so widgets that move together (the waveform's
// bars, the level meter, the record button's pulse) repaint in the same frame instead of each
// in a frame of its own.
class LoopTicker : public QObject {
    Q_OBJECT

public:
    // The recording screen's shared frame: the waveform, the level meter and the record button's
    // pulse all tick at it, so they share one timer.
    static constexpr int kRecordingFrameMilliseconds = 1000 / 24;

    explicit LoopTicker(QWidget* widget);
    ~LoopTicker() override;

    bool isRunning() const { return m_running; }
    void setEnabled(bool enabled);
    void setInterval(int milliseconds);
    int interval() const { return m_interval; }
    // What each tick does instead of repainting the whole widget (a widget whose frames change
    // only a part of it repaints that part).
    void setOnTick(std::function<void()> onTick);

    // Called by the shared timer.
    void tick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void setRunning(bool running);

    QWidget* m_widget;
    QPointer<QWidget> m_window;
    int m_interval = 16;
    bool m_enabled = true;
    bool m_running = false;
    std::function<void()> m_onTick;
};

} // namespace vz
