#pragma once

#include "ui/main/WorkspaceAreas.h"
#include "ui/recording/WaveformCard.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;
class QVariantAnimation;

namespace vz {

class CaptureCard;
class EmptyTranscriptView;
class InlineMessage;
class MemoHarnessInstallGuideView;
class PermissionGuideView;
class ProcessingStatusView;
class SessionActions;
class ThemedScrollArea;
class TranscriptSection;
class WorkspaceHeader;

// The middle pane: one scrolling column about the selected recording. Top to bottom: header,
// capture card, the permission and install guides while they are due, waveform, the session's
// error, then status, actions and transcript (or the empty-transcript view without a
// selection). Views are created when their condition starts and destroyed when it ends; the
// rest are updated in place, so hover, focus and the scroll position survive every change.
class MainWorkspace : public QWidget {
    Q_OBJECT
public:
    explicit MainWorkspace(WorkspaceAreas areas, QWidget* parent = nullptr);

    // Paddings step up at this pane width.
    static constexpr double kWideWidth = 960;
    struct Padding {
        int horizontal;
        int vertical;
    };
    static Padding padding(double paneWidth);

    // What the waveform card shows: the running recording's levels while the selection records,
    // else the selection's waveform and the player's position when it holds the selection.
    static WaveformCardValues waveformValues(const AppLibrary& library, const AppRecording& recording,
                                             const AppPlayback& playback);

    // The width the window's layout rule gave this pane, before rounding; the paddings are
    // chosen on it.
    void setPaneWidth(double width);
    double paneWidth() const;

    ThemedScrollArea* scrollArea() const { return m_scroll; }
    // The column's children in their order, for tests and screenshots.
    QList<QWidget*> columnWidgets() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshStructure();
    void refreshPermissionGuide();
    void refreshInstallGuide();
    void refreshWaveform();
    void refreshHeader();
    void arrangeColumn();
    void applyPadding();

    WorkspaceAreas m_areas;
    ThemedScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_column;
    std::optional<double> m_paneWidth;

    WorkspaceHeader* m_header;
    CaptureCard* m_captureCard;
    QPointer<QWidget> m_permissionGuideHost;
    QPointer<QWidget> m_leavingPermissionGuideHost;
    PermissionGuideView* m_permissionGuide = nullptr;
    MemoHarnessInstallGuideView* m_installGuide = nullptr;
    WaveformCard* m_waveformCard;
    InlineMessage* m_errorMessage = nullptr;
    ProcessingStatusView* m_processingStatus = nullptr;
    SessionActions* m_sessionActions = nullptr;
    TranscriptSection* m_transcriptSection = nullptr;
    EmptyTranscriptView* m_emptyTranscript = nullptr;
};

} // namespace vz
