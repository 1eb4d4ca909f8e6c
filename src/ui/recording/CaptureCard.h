#pragma once

#include "core/text/AppLanguage.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace vz {

class StatusNotice;

class AppLibrary;
class AppReadiness;
class AppRecording;
class BusyFlag;
class MicrophoneLevelMeter;
class MicrophonePicker;
class RecordingOrbButton;

// The capture card: microphone menu and level meter, record button, elapsed time and status line,
// for the selected session. Side by side when the three groups fit at their ideal widths, else
// stacked with the record button on top; each switch builds a fresh button and menu.
//
// The glass panel fills the widget, so the card lines up with its neighbours in a column. Its
// shadow falls outside it, where the card cannot paint: a companion widget beneath it in the same
// parent paints the shadow and follows the card's geometry and visibility.
class CaptureCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultInputControlWidth = 208;
    static constexpr int kInputControlMinimumWidth = 160;
    static constexpr int kInputControlMaximumWidth = 260;
    static constexpr int kPaddingX = 20;
    static constexpr int kPaddingY = 18;
    static constexpr int kMinimumPanelHeight = 132;
    static constexpr int kWideSpacing = 24;
    static constexpr int kWideMaximumWidth = 640;
    static constexpr int kNarrowSpacing = 18;
    static constexpr int kStatusIdealWidth = 150;
    static constexpr int kStatusMaximumWidth = 200;

    static constexpr double kCornerRadius = 22;
    static constexpr double kShadowRadius = 18;

    CaptureCard(const AppLibrary& library, AppRecording& recording, AppReadiness& readiness,
                const BusyFlag& busy, AppLanguage language, QWidget* parent = nullptr);
    ~CaptureCard() override;

    // The ideal width of the menu and the meter, held to 160...260.
    void setInputControlWidth(int width);
    int inputControlWidth() const { return m_inputControlWidth; }

    bool isRecording() const;
    QString statusText() const;
    // What the recording does right now ("Stopping and saving recording."), told with the status line
    // to a screen reader; empty while nothing records.
    QString statusDetail() const;
    QString elapsedText() const;

    // The width inside the padding at which the side-by-side layout fits.
    int wideLayoutIdealWidth() const;
    bool isWideLayout() const { return m_wide; }
    // The card's width for a panel whose padded content is `contentWidth` wide.
    int cardWidthForContent(int contentWidth) const;
    QRectF panelRect() const { return QRectF(rect()); }
    // The widget beneath the card that paints its shadow (null without a parent).
    QWidget* shadow() const { return m_shadow; }

    RecordingOrbButton* recordButton() const { return m_orb; }
    MicrophonePicker* microphonePicker() const { return m_picker; }
    MicrophoneLevelMeter* levelMeter() const { return m_meter; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int contentWidthFor(int cardWidth) const;
    int inputBlockHeight() const;
    int statusBlockHeight() const;
    int statusBlockIdealWidth() const;
    int contentHeight(bool wide) const;
    void buildGroups(bool wide);
    void layoutGroups();
    void refresh();
    void refreshLevels();
    void refreshElapsed();
    void followTheme();
    void placeShadow();

    const AppLibrary& m_library;
    AppRecording& m_recording;
    AppReadiness& m_readiness;
    const BusyFlag& m_busy;
    const AppLanguage m_language;
    int m_inputControlWidth = kDefaultInputControlWidth;
    bool m_wide = true;
    QLabel* m_caption;
    QLabel* m_elapsed;
    StatusNotice* m_status;
    RecordingOrbButton* m_orb = nullptr;
    MicrophonePicker* m_picker = nullptr;
    MicrophoneLevelMeter* m_meter = nullptr;
    QPointer<QWidget> m_shadow;
};

} // namespace vz
