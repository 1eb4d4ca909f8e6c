#include "ui/main/MainWorkspace.h"

#include "app/model/AppHarnesses.h"
#include "app/model/AppLibrary.h"
#include "app/model/AppPlayback.h"
#include "app/model/AppReadiness.h"
#include "app/model/AppRecording.h"
#include "app/model/AppSpeechModel.h"
#include "core/theme/AppTheme.h"
#include "ui/controls/AppMotion.h"
#include "ui/main/InlineMessage.h"
#include "ui/main/ProcessingStatusView.h"
#include "ui/main/SessionActions.h"
#include "ui/main/WorkspaceHeader.h"
#include "ui/recording/CaptureCard.h"
#include "ui/setup/MemoHarnessInstallGuideView.h"
#include "ui/setup/PermissionGuideView.h"
#include "ui/theme/Spring.h"
#include "ui/theme/Theme.h"
#include "ui/transcript/EmptyTranscriptView.h"
#include "ui/transcript/TranscriptSection.h"
#include "ui/window/ThemedScrollArea.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace vz {

namespace {

constexpr Spring kGuideSpring{0.26, 0.88};
constexpr int kReducedGuideMilliseconds = 120;

double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0.0;
}

// Holds a guide while it comes or goes: the guide is drawn shifted and faded by the transition's
// current frame, and the holder takes the guide's own height.
class TransitionHost : public QWidget {
public:
    TransitionHost(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child) {
        child->setParent(this);
        child->installEventFilter(this);
        setSizePolicy(child->sizePolicy());
    }

    QWidget* child() const { return m_child; }

    void setFrame(const TransitionFrame& frame) {
        m_offsetY = frame.offsetY;
        const double opacity = std::clamp(frame.opacity, 0.0, 1.0);
        if (opacity >= 1) {
            setGraphicsEffect(nullptr);
        } else {
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
            if (!effect) {
                effect = new QGraphicsOpacityEffect(this);
                setGraphicsEffect(effect);
            }
            effect->setOpacity(opacity);
        }
        placeChild();
    }

    QSize sizeHint() const override { return m_child->sizeHint(); }
    QSize minimumSizeHint() const override { return m_child->minimumSizeHint(); }
    bool hasHeightForWidth() const override { return m_child->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return m_child->heightForWidth(width); }

protected:
    void resizeEvent(QResizeEvent*) override { placeChild(); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_child && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
        }
        return false;
    }

private:
    void placeChild() {
        m_child->setGeometry(0, static_cast<int>(std::lround(m_offsetY)), width(), height());
    }

    QWidget* m_child;
    double m_offsetY = 0;
};

// Runs a guide's transition on `host`: from the far end to rest when it comes, from rest to
// the far end when it goes (then the host is deleted).
void runGuideTransition(TransitionHost* host, bool inserting) {
    const bool reduceMotion = Theme::instance().reduceMotion();
    const ViewTransition transition = AppMotion::permissionGuideTransition(reduceMotion);
    const TransitionFrame farEnd = inserting ? transition.insertionFrom : transition.removalTo;
    auto* animation = new QVariantAnimation(host);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    if (reduceMotion) {
        animation->setDuration(kReducedGuideMilliseconds);
        animation->setEasingCurve(QEasingCurve::OutCubic);
    } else {
        animation->setDuration(kGuideSpring.durationMilliseconds());
    }
    const auto apply = [host, farEnd, inserting, reduceMotion](double fraction) {
        const double eased = reduceMotion ? fraction : kGuideSpring.progress(fraction);
        host->setFrame(AppMotion::interpolate(farEnd, inserting ? eased : 1 - eased));
    };
    QObject::connect(animation, &QVariantAnimation::valueChanged, host,
                     [apply](const QVariant& value) { apply(value.toDouble()); });
    QObject::connect(animation, &QVariantAnimation::finished, host, [host, inserting] {
        if (inserting) {
            host->setFrame({});
        } else {
            host->deleteLater();
        }
    });
    apply(0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

MainWorkspace::MainWorkspace(WorkspaceAreas areas, QWidget* parent) : QWidget(parent), m_areas(areas) {
    m_scroll = new ThemedScrollArea(Qt::Vertical, true, this);
    m_scroll->setObjectName(QStringLiteral("workspaceScroll"));
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("workspaceColumn"));
    m_column = new QVBoxLayout(m_content);
    m_column->setSpacing(20);
    m_column->setAlignment(Qt::AlignTop);
    m_scroll->setContent(m_content);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);

    m_header = new WorkspaceHeader(areas.library, areas.recording, areas.language, m_content);
    m_header->setObjectName(QStringLiteral("workspaceHeader"));
    m_captureCard = new CaptureCard(areas.library, areas.recording, areas.readiness, areas.busy,
                                    areas.language, m_content);
    m_captureCard->setObjectName(QStringLiteral("captureCard"));
    m_waveformCard = new WaveformCard(m_content);
    m_waveformCard->setObjectName(QStringLiteral("waveformCard"));
    m_waveformCard->setLanguage(areas.language);
    // The card's controls act on the playback area alone.
    AppPlayback& playback = areas.playback;
    m_waveformCard->setOnTogglePlayback([&playback] { playback.togglePlayback(); });
    m_waveformCard->setOnSeek([&playback](double fraction) { playback.seekPlayback(fraction); });

    const auto structure = [this] { refreshStructure(); };
    connect(&areas.library, &AppLibrary::sessionsChanged, this, structure);
    connect(&areas.library, &AppLibrary::selectedSessionIDChanged, this, structure);
    connect(&areas.readiness, &AppReadiness::showPermissionGuideChanged, this,
            [this] { refreshPermissionGuide(); });
    connect(&areas.speechModel, &AppSpeechModel::speechModelDownloadProgressChanged, this, [this] {
        if (m_processingStatus) {
            m_processingStatus->setDownloadProgress(m_areas.speechModel.speechModelDownloadProgress());
        }
    });
    const auto installGuide = [this] { refreshInstallGuide(); };
    AppHarnesses& harnesses = areas.harnesses;
    connect(&harnesses, &AppHarnesses::readinessChanged, this, installGuide);
    connect(&harnesses, &AppHarnesses::selectedHarnessChanged, this, installGuide);
    for (const MemoHarness harness : kAllMemoHarnesses) {
        connect(&harnesses.install(harness), &HarnessInstall::stateChanged, this, installGuide);
        connect(&harnesses.install(harness), &HarnessInstall::keepsGuideVisibleChanged, this, installGuide);
    }
    const auto waveform = [this] { refreshWaveform(); };
    connect(&areas.recording, &AppRecording::recordingLevelsChanged, this, waveform);
    connect(&playback, &AppPlayback::selectedAudioWaveformChanged, this, waveform);
    connect(&playback, &AppPlayback::playbackSessionIDChanged, this, waveform);
    connect(&playback, &AppPlayback::playbackCurrentTimeChanged, this, waveform);
    connect(&playback, &AppPlayback::playbackDurationChanged, this, waveform);
    connect(&playback, &AppPlayback::isPlaybackActiveChanged, this, waveform);
    // The running recording's length shows in the header and as the waveform's duration.
    connect(&areas.recording, &AppRecording::recordingElapsedChanged, this, [this] {
        refreshHeader();
        refreshWaveform();
    });
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));

    // The guides due at start appear without a transition.
    if (areas.readiness.showPermissionGuide()) {
        m_permissionGuide = new PermissionGuideView(areas.readiness);
        m_permissionGuide->setObjectName(QStringLiteral("permissionGuide"));
        m_permissionGuideHost = new TransitionHost(m_permissionGuide, m_content);
    }
    refreshInstallGuide();
    refreshStructure();
    applyPadding();
}

MainWorkspace::Padding MainWorkspace::padding(double paneWidth) {
    return paneWidth < kWideWidth ? Padding{16, 14} : Padding{18, 16};
}

WaveformCardValues MainWorkspace::waveformValues(const AppLibrary& library, const AppRecording& recording,
                                                 const AppPlayback& playback) {
    const std::optional<RecordingSession> session = library.selectedSession();
    const bool playerHoldsSelection = playback.playbackSessionID() == library.selectedSessionID();
    const bool isRecording = session && session->state == ProcessingState::recording;
    WaveformCardValues values;
    values.levels = isRecording ? recording.recordingLevels() : playback.selectedAudioWaveform();
    values.isRecording = isRecording;
    values.hasAudioFile = session && (session->normalizedAudioPath || session->originalAudioPath);
    values.isPlaying = playerHoldsSelection && playback.isPlaybackActive();
    values.currentTime = playerHoldsSelection ? finiteOrZero(playback.playbackCurrentTime()) : 0;
    const double playerDuration = finiteOrZero(playback.playbackDuration());
    if (playerHoldsSelection && playerDuration > 0) {
        values.duration = playerDuration;
    } else {
        values.duration = session ? finiteOrZero(recording.displayDuration(*session)) : 0;
    }
    return values;
}

void MainWorkspace::setPaneWidth(double width) {
    m_paneWidth = width;
    applyPadding();
}

double MainWorkspace::paneWidth() const {
    return m_paneWidth.value_or(width());
}

QList<QWidget*> MainWorkspace::columnWidgets() const {
    QList<QWidget*> widgets;
    for (int index = 0; index < m_column->count(); ++index) {
        if (QWidget* widget = m_column->itemAt(index)->widget()) {
            widgets.append(widget);
        }
    }
    return widgets;
}

void MainWorkspace::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::instance().color(AppTheme::workspaceBackground));
}

void MainWorkspace::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!m_paneWidth) {
        applyPadding();
    }
}

void MainWorkspace::applyPadding() {
    const Padding pad = padding(paneWidth());
    m_column->setContentsMargins(pad.horizontal, pad.vertical, pad.horizontal, pad.vertical);
}

void MainWorkspace::refreshPermissionGuide() {
    const bool shows = m_areas.readiness.showPermissionGuide();
    if (shows == (m_permissionGuideHost != nullptr)) {
        return;
    }
    if (shows) {
        m_permissionGuide = new PermissionGuideView(m_areas.readiness);
        m_permissionGuide->setObjectName(QStringLiteral("permissionGuide"));
        auto* host = new TransitionHost(m_permissionGuide, m_content);
        m_permissionGuideHost = host;
        arrangeColumn();
        runGuideTransition(host, true);
    } else {
        // The leaving guide keeps its place until it has faded out; a guide that is still
        // leaving from an earlier change goes at once.
        delete m_leavingPermissionGuideHost.data();
        auto* host = static_cast<TransitionHost*>(m_permissionGuideHost.data());
        m_leavingPermissionGuideHost = host;
        m_permissionGuideHost = nullptr;
        m_permissionGuide->setObjectName(QStringLiteral("leavingPermissionGuide"));
        m_permissionGuide = nullptr;
        host->setEnabled(false);
        runGuideTransition(host, false);
    }
}

void MainWorkspace::refreshInstallGuide() {
    const bool shows = m_areas.harnesses.shouldShowInstallGuide();
    if (shows == (m_installGuide != nullptr)) {
        return;
    }
    if (shows) {
        m_installGuide = new MemoHarnessInstallGuideView(m_areas.harnesses, m_content);
        m_installGuide->setObjectName(QStringLiteral("installGuide"));
    } else {
        delete m_installGuide;
        m_installGuide = nullptr;
    }
    arrangeColumn();
}

void MainWorkspace::refreshStructure() {
    const std::optional<RecordingSession> session = m_areas.library.selectedSession();

    if (session && session->errorMessage) {
        const QString text = QString::fromStdString(*session->errorMessage);
        if (!m_errorMessage) {
            m_errorMessage = new InlineMessage(text, QStringLiteral("exclamationmark.triangle.fill"),
                                               AppTheme::warning, m_content);
            m_errorMessage->setObjectName(QStringLiteral("sessionError"));
        } else if (m_errorMessage->text() != text) {
            m_errorMessage->setText(text);
        }
    } else {
        delete m_errorMessage;
        m_errorMessage = nullptr;
    }

    const bool processing = session && (session->state == ProcessingState::transcribing ||
                                        session->state == ProcessingState::memoGenerating);
    if (processing) {
        if (!m_processingStatus) {
            m_processingStatus = new ProcessingStatusView(*session, m_areas.language, m_content);
            m_processingStatus->setObjectName(QStringLiteral("processingStatus"));
            m_processingStatus->setDownloadProgress(m_areas.speechModel.speechModelDownloadProgress());
        } else {
            m_processingStatus->setSession(*session);
        }
    } else {
        delete m_processingStatus;
        m_processingStatus = nullptr;
    }

    if (session) {
        delete m_emptyTranscript;
        m_emptyTranscript = nullptr;
        if (!m_sessionActions) {
            m_sessionActions = new SessionActions(m_areas.library, m_areas.memos, m_areas.busy,
                                                  m_areas.language, *session, m_content);
            m_sessionActions->setObjectName(QStringLiteral("sessionActions"));
        } else {
            m_sessionActions->setSession(*session);
        }
        if (!m_transcriptSection) {
            m_transcriptSection = new TranscriptSection(m_areas.library, m_areas.language, m_content);
            m_transcriptSection->setObjectName(QStringLiteral("transcriptSection"));
        }
    } else {
        delete m_sessionActions;
        m_sessionActions = nullptr;
        delete m_transcriptSection;
        m_transcriptSection = nullptr;
        if (!m_emptyTranscript) {
            m_emptyTranscript = new EmptyTranscriptView(m_content);
            m_emptyTranscript->setObjectName(QStringLiteral("emptyTranscript"));
        }
    }

    arrangeColumn();
    refreshHeader();
    refreshWaveform();
}

void MainWorkspace::refreshWaveform() {
    m_waveformCard->setValues(waveformValues(m_areas.library, m_areas.recording, m_areas.playback));
}

void MainWorkspace::refreshHeader() {
    m_header->refresh();
}

void MainWorkspace::arrangeColumn() {
    const QList<QWidget*> wanted = {
        m_header,
        m_captureCard,
        m_leavingPermissionGuideHost.data(),
        m_permissionGuideHost.data(),
        m_installGuide,
        m_waveformCard,
        m_errorMessage,
        m_processingStatus,
        m_sessionActions,
        m_transcriptSection,
        m_emptyTranscript,
    };
    QList<QWidget*> order;
    for (QWidget* widget : wanted) {
        if (widget) {
            order.append(widget);
        }
    }
    if (order == columnWidgets()) {
        return;
    }
    // Taking items out of the layout and putting them back moves no widget out of its parent,
    // so nothing is rebuilt and focus stays where it was.
    while (m_column->count() > 0) {
        delete m_column->takeAt(0);
    }
    for (QWidget* widget : order) {
        m_column->addWidget(widget);
        widget->show();
    }
}

} // namespace vz
