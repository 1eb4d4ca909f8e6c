#include "ui/recording/WaveformCard.h"

namespace vz {

WaveformCard::WaveformCard(QWidget* parent) : QWidget(parent) {}

void WaveformCard::setValues(const WaveformCardValues& values) {
    m_values = values;
    update();
}

void WaveformCard::setOnTogglePlayback(std::function<void()> action) {
    m_onTogglePlayback = std::move(action);
}

void WaveformCard::setOnSeek(std::function<void(double)> action) {
    m_onSeek = std::move(action);
}

} // namespace vz
