// The main window's pages: both panes at the smallest and a roomy size, with side panes hidden,
// with the banner alert open, recording, playing, with both setup guides and with a recording
// being processed.

#include "DemoModel.h"
#include "ScreenPages.h"

#include "app/model/AppModel.h"
#include "ui/main/ContentView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

namespace vz::screens {

namespace {

// The selected recording's waveform is read in the background; every picture waits for it, so
// the waveform card never shows the empty track of a load still running.
void waitForWaveform(const AppModel& model) {
    QElapsedTimer timer;
    timer.start();
    while (model.playback().selectedAudioWaveform().empty() && timer.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// A window-sized page holding the content; `prepare` runs on the content before it is shown.
QWidget* mainWindowPage(AppLanguage language, QSize size,
                        const std::function<void(AppModel&, ContentView&)>& prepare) {
    auto* page = new QWidget;
    page->resize(size);
    AppModel& model = makeDemoModel(language, page);
    waitForWaveform(model);
    auto* content = new ContentView(model, page);
    content->setGeometry(QRect(QPoint(0, 0), size));
    if (prepare) {
        prepare(model, *content);
    }
    return page;
}

QWidget* withBanner(AppLanguage language) {
    QWidget* page = mainWindowPage(language, {920, 640}, [language](AppModel& model, ContentView& content) {
        model.setBannerMessage(
            language == AppLanguage::english
                ? QStringLiteral("Storage failed: the disk is full & the recording could not be saved.")
                : (language == AppLanguage::portugueseBrazil
                       ? QStringLiteral(
                             "Falha no armazenamento: o disco está cheio & a gravação não foi salva.")
                       : QStringLiteral(
                             "Error de almacenamiento: el disco está lleno & la grabación no se guardó.")));
        // The alert is a window of its own, which a grab of the page leaves out: once it is open
        // its picture, framed with the title bar the window manager would give it, is laid over
        // the content where a modal alert goes.
        QTimer::singleShot(200, &content, [&content] {
            QMessageBox* box = content.bannerBox();
            if (!box) {
                return;
            }
            auto* frame = new QFrame(&content);
            frame->setObjectName(QStringLiteral("alertPicture"));
            frame->setFrameShape(QFrame::Box);
            frame->setAutoFillBackground(true);
            frame->setPalette(box->palette());
            auto* layout = new QVBoxLayout(frame);
            layout->setContentsMargins(1, 1, 1, 1);
            layout->setSpacing(0);
            auto* title = new QLabel(box->windowTitle(), frame);
            title->setAlignment(Qt::AlignCenter);
            title->setContentsMargins(0, 6, 0, 6);
            QFont bold = title->font();
            bold.setBold(true);
            title->setFont(bold);
            auto* picture = new QLabel(frame);
            picture->setPixmap(box->grab());
            layout->addWidget(title);
            layout->addWidget(picture);
            auto* shadow = new QGraphicsDropShadowEffect(frame);
            shadow->setBlurRadius(28);
            shadow->setOffset(0, 8);
            shadow->setColor(QColor(0, 0, 0, 110));
            frame->setGraphicsEffect(shadow);
            frame->adjustSize();
            frame->move((content.width() - frame->width()) / 2, 60);
            frame->show();
            box->hide();
        });
    });
    return page;
}

QWidget* processing(AppLanguage language) {
    return mainWindowPage(language, {1320, 820}, [language](AppModel& model, ContentView&) {
        if (auto session = model.library().selectedSession()) {
            session->state = ProcessingState::memoGenerating;
            session->statusMessage =
                language == AppLanguage::english
                    ? "Asking Codex for the memo"
                    : (language == AppLanguage::portugueseBrazil ? "Pedindo o memo ao Codex"
                                                                 : "Pidiendo el memo a Codex");
            model.library().updateSession(*session);
            model.flushSessionSaves();
        }
    });
}

// The first recording of a new user: the speech model is still downloading.
QWidget* downloadingModel(AppLanguage language) {
    return mainWindowPage(language, {1320, 820}, [](AppModel& model, ContentView&) {
        if (auto session = model.library().selectedSession()) {
            session->state = ProcessingState::transcribing;
            session->statusMessage.reset();
            model.library().updateSession(*session);
            model.flushSessionSaves();
        }
        model.speechModel().setSpeechModelDownloadProgress(0.427);
    });
}

QWidget* recording(AppLanguage language) {
    return mainWindowPage(language, {1320, 820}, [](AppModel& model, ContentView&) {
        startDemoRecording(model);
        model.recording().setRecordingLevels(demoSpeechLevels());
    });
}

QWidget* playing(AppLanguage language) {
    return mainWindowPage(language, {1320, 820},
                          [](AppModel& model, ContentView&) { startDemoPlayback(model); });
}

// A first start on a desktop that still needs setting up: the microphone restricted, system audio
// denied, neither memo tool installed; both guides head the workspace column.
QWidget* withGuides(AppLanguage language) {
    return mainWindowPage(language, {1320, 820}, [](AppModel& model, ContentView&) {
        model.library().select(std::nullopt);
        const auto needsSetup = [&model] {
            model.readiness().setCapturePermissions(
                {CapturePermissionValue::restricted, CapturePermissionValue::denied});
            model.readiness().setShowPermissionGuide(true);
        };
        needsSetup();
        // Showing the window and the demo model's own check read the demo accesses (both granted)
        // again and close the guide: the accesses are put back once they have.
        QTimer::singleShot(100, &model, needsSetup);
        QTimer::singleShot(300, &model, needsSetup);
        reportMissingMemoTools(model);
    });
}

const ScreenPageRegistration kMinimum{{"main-window-920", {920, 640}, [](AppLanguage language) {
                                           return mainWindowPage(language, {920, 640}, nullptr);
                                       }}};
const ScreenPageRegistration kWide{{"main-window-1320", {1320, 820}, [](AppLanguage language) {
                                        return mainWindowPage(language, {1320, 820}, nullptr);
                                    }}};
const ScreenPageRegistration kLibraryHidden{
    {"main-window-library-hidden", {1320, 820}, [](AppLanguage language) {
         return mainWindowPage(language, {1320, 820},
                               [](AppModel&, ContentView& content) { content.setShowsLibrary(false); });
     }}};
const ScreenPageRegistration kBothHidden{{"main-window-both-hidden", {920, 640}, [](AppLanguage language) {
                                              return mainWindowPage(language, {920, 640},
                                                                    [](AppModel&, ContentView& content) {
                                                                        content.setShowsLibrary(false);
                                                                        content.setShowsMemo(false);
                                                                    });
                                          }}};
const ScreenPageRegistration kBanner{{"main-window-banner", {920, 640}, withBanner}};
const ScreenPageRegistration kRecording{{"main-window-recording", {1320, 820}, recording}};
const ScreenPageRegistration kPlaying{{"main-window-playing", {1320, 820}, playing}};
const ScreenPageRegistration kGuides{{"main-window-guides", {1320, 820}, withGuides, 900}};
const ScreenPageRegistration kProcessing{{"main-window-processing", {1320, 820}, processing}};
const ScreenPageRegistration kDownloading{{"main-window-downloading-model", {1320, 820}, downloadingModel}};

} // namespace

} // namespace vz::screens
