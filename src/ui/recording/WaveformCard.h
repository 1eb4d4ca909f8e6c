#pragma once

#include <QWidget>

#include <functional>
#include <vector>

namespace vz {

// What the waveform card draws; the workspace column fills it from the model.
struct WaveformCardValues {
    std::vector<double> levels;
    bool isRecording = false;
    bool hasAudioFile = false;
    bool isPlaying = false;
    double currentTime = 0;
    double duration = 0;
};

// The selected recording's bars with its playback controls. It never touches the model: the
// owner hands in the values and the two actions.
class WaveformCard : public QWidget {
    Q_OBJECT
public:
    explicit WaveformCard(QWidget* parent = nullptr);

    void setValues(const WaveformCardValues& values);
    void setOnTogglePlayback(std::function<void()> action);
    // The fraction 0...1 of the audio to move to.
    void setOnSeek(std::function<void(double)> action);

private:
    WaveformCardValues m_values;
    std::function<void()> m_onTogglePlayback;
    std::function<void(double)> m_onSeek;
};

} // namespace vz
