// The transcript section on a library with one two-hour recording of about 2,000 stored segments,
// three speakers, shown in a window:
//
//   BENCH ui_transcript_first_display  selecting the recording to its first painted rows (the
//                                      model loads the transcript; the section merges, folds,
//                                      measures and paints); median of several selections;
//                                      target: <= 100 ms
//   BENCH ui_transcript_search_p95     one typed character in the search field to the repainted
//                                      list, p95 over many keystrokes; target: <= 16 ms
//
// Run under a display: xvfb-run -a build/dev/bench/ui_transcript/bench_ui_transcript

#include "app/model/AppModel.h"
#include "ui/theme/Theme.h"
#include "ui/transcript/SearchTranscriptVisual.h"
#include "ui/transcript/TranscriptHeader.h"
#include "ui/transcript/TranscriptRowModel.h"
#include "ui/transcript/TranscriptRowsView.h"
#include "ui/transcript/TranscriptSection.h"
#include "ui/window/ThemedScrollArea.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Together with kRecordingSeconds this sets the base segment length: 7200 / 2000 = 3.6 s, before
// the random scale in twoHourTranscript.
constexpr int kSegments = 2000;
constexpr double kRecordingSeconds = 7200;

// Elapsed wall time on the steady clock, in fractional milliseconds.
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the samples by value, so the sort leaves the caller's vector alone. The index truncates
// (size - 1) * fraction: for 7 selections and 0.5 it is 3, the middle value. For the 174
// keystrokes and 0.95 it is 173 * 0.95 = 164.35, so 164. Both callers pass non-empty vectors.
double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(static_cast<double>(values.size() - 1) * fraction)];
}

// One line per benchmark in a fixed key=value form; ref and ratio are printed as dashes because
// nothing is compared against.
void report(const char* name, double ours, const char* target, bool met) {
    std::printf("BENCH %s ours=%.2f ref=- ratio=- target=%s met=%s\n", name, ours, target,
                met ? "yes" : "no");
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    // Counts Paint events across every object this filter is installed on.
    int paints = 0;

protected:
    // Only counts and never swallows: passing the base class result on lets every paint still
    // reach the widget.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Runs the event loop until `counter` saw a paint after `before`, or a second passed.
bool waitForPaint(PaintCounter& counter, int before) {
    // Polls the event loop instead of blocking, so the one-second limit can end the wait. Each
    // processEvents pass may deliver the awaited paint.
    const auto start = Clock::now();
    while (counter.paints == before) {
        QApplication::processEvents(QEventLoop::AllEvents);
        if (msSince(start) > 1000) {
            return false;
        }
    }
    return true;
}

// Builds a reproducible transcript: the fixed seed gives every run the same speakers, lengths and
// words. Each segment also gets a diarization turn with the same span and label, so both lists
// stay in step.
vz::TranscriptDocument twoHourTranscript(const vz::Uuid& sessionId) {
    const char* words[] = {"budget",  "hiring", "release",  "customer", "support", "onboarding", "quarter",
                           "roadmap", "design", "mobile",   "review",   "café",    "reunião",    "planning",
                           "we",      "should", "think",    "about",    "the",     "next",       "step",
                           "and",     "then",   "maybe",    "later",    "agreed",  "question",   "timeline",
                           "numbers", "team",   "decision", "follow",   "up",      "on",         "that"};
    constexpr std::size_t kWords = sizeof(words) / sizeof(words[0]);
    const char* speakers[] = {"Speaker A", "Speaker B", "Speaker C"};
    std::mt19937 random(26);
    vz::TranscriptDocument document;
    document.sessionID = sessionId;
    document.languageHint = "en";
    double time = 0;
    std::size_t speaker = 0;
    for (int i = 0; i < kSegments; ++i) {
        // Speakers keep the word for a few segments now and then, so some rows merge.
        if (random() % 3 != 0) {
            // Taken on two draws in three. It adds 1 or 2 modulo 3, so the speaker always changes;
            // for example speaker 2 with draw 1 gives (2 + 1 + 1) % 3 = 1. The other third keeps
            // the speaker.
            speaker = (speaker + 1 + random() % 2) % 3;
        }
        vz::TranscriptSegment segment;
        segment.id = vz::Uuid::generate();
        segment.start = time;
        // Scales 3.6 s by a factor from 0.60 to 1.19, so each segment lasts 2.16 to 4.284 s.
        const double length =
            kRecordingSeconds / kSegments * (0.6 + static_cast<double>(random() % 60) / 100.0);
        segment.end = time + length;
        segment.speakerLabel = speakers[speaker];
        // Between 8 and 37 words per segment.
        const int count = 8 + static_cast<int>(random() % 30);
        for (int w = 0; w < count; ++w) {
            // A space goes before every word but the first.
            segment.text += (w ? " " : "") + std::string(words[random() % kWords]);
        }
        segment.text += ".";
        segment.confidence = 0.9;
        document.segments.push_back(segment);
        vz::SpeakerTimelineSegment turn{vz::Uuid::generate(), segment.start, segment.end,
                                        segment.speakerLabel};
        document.diarization.speakerTimeline.push_back(turn);
        // A 0.2 s gap follows each segment, so consecutive segments never touch.
        time = segment.end + 0.2;
    }
    document.diarization.speakerCount = 3;
    return document;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    vz::Theme::instance().installApplicationStyle();
    // Prefers the memory-backed /dev/shm, so disk speed stays out of the timings. The process id
    // in the folder name keeps two concurrent runs apart.
    const fs::path parent = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path folder = parent / ("vz-bench-ui-transcript-" + std::to_string(::getpid()));
    const fs::path root = folder / "library";
    fs::create_directories(folder);

    vz::Uuid longId = vz::Uuid::generate();
    vz::Uuid shortId = vz::Uuid::generate();
    {
        // Scoped, so this store is gone before the model opens its own store on the same root.
        auto store = vz::FileStore::open(root).value();
        std::vector<vz::RecordingSession> sessions;
        for (const auto& [id, title] :
             {std::pair{longId, "Two-hour planning"}, std::pair{shortId, "Empty note"}}) {
            vz::RecordingSession session;
            session.id = id;
            session.title = title;
            session.startedAt = vz::IsoDateTime::parse("2026-03-04T08:00:00Z").value();
            session.duration = kRecordingSeconds;
            session.state = vz::ProcessingState::complete;
            sessions.push_back(session);
        }
        // Only the long session gets a transcript. The short one is the session each round
        // switches away to.
        sessions[0].transcriptPath =
            store->saveTranscript(twoHourTranscript(longId), longId).value().string();
        if (!store->saveSessions(sessions)) {
            std::fprintf(stderr, "library save failed\n");
            return 1;
        }
    }

    vz::AppModelDependencies deps;
    // Settings live in an INI file inside the scratch folder, so the user's real settings are
    // never read or changed.
    deps.userDefaults = std::make_shared<QSettings>(
        QString::fromStdString((folder / "settings.ini").string()), QSettings::IniFormat);
    deps.preferredLanguages = std::vector<std::string>{"en-US"};
    deps.fallbackParentDirectory = folder / "cache";
    // Whatever path is asked for, the model always gets the prepared library root.
    deps.fileStoreFactory = [&](const std::optional<fs::path>&) { return vz::FileStore::open(root); };
    // Every readiness provider returns a fixed answer, so the run probes no permissions,
    // command-line tools, speech models or ffmpeg.
    deps.readiness.capturePermissionProvider = [] { return vz::CapturePermissionState{}; };
    deps.readiness.codexReadinessProvider = [](vz::CodexMemoService&, vz::AppLanguage, std::stop_token) {
        return vz::CodexReadiness{.status = vz::CodexReadiness::Status::cliMissing};
    };
    deps.readiness.openCodeReadinessProvider = [](vz::OpenCodeMemoService&, vz::AppLanguage,
                                                  std::stop_token) {
        return vz::OpenCodeReadiness{.status = vz::OpenCodeReadiness::Status::cliMissing};
    };
    deps.readiness.speechModelReadinessProvider = [] { return vz::SpeechModelReadiness{}; };
    deps.readiness.ffmpegExecutableProvider = [] { return std::nullopt; };
    auto model = std::move(vz::AppModel::create(std::move(deps)).value());
    // Starts on the short session, so the first timed select of longId is a real change of
    // selection.
    model->library().select(shortId);

    // The section in a scrolling column, as the workspace holds it.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* scroll = new vz::ThemedScrollArea(Qt::Vertical, true, &window);
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    // The section follows the model's library, so selecting a session there is what makes it load
    // and paint the transcript.
    auto* section = new vz::TranscriptSection(model->library(), model->appLanguage(), column);
    columnLayout->addWidget(section);
    // The stretch keeps the section at the top of the column.
    columnLayout->addStretch(1);
    scroll->setContent(column);
    layout->addWidget(scroll);
    window.resize(760, 900);
    window.show();
    // Without an exposed window nothing paints, and every waitForPaint would run out its second.
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "no display: run under xvfb-run\n");
        return 1;
    }
    // Drains the first layout and paints before any counting starts.
    QApplication::processEvents();

    PaintCounter rowsPaints;
    // Only the rows viewport is watched, so header and scroll-area paints do not end a wait early.
    section->rowsView()->viewport()->installEventFilter(&rowsPaints);

    std::vector<double> selections;
    for (int round = 0; round < 7; ++round) {
        // Switching to the short session and draining its events first makes each of the 7 rounds
        // time a fresh load of the long transcript.
        model->library().select(shortId);
        QApplication::processEvents();
        const int before = rowsPaints.paints;
        const auto start = Clock::now();
        model->library().select(longId);
        // The timing stops at the first rows paint after the select.
        if (!waitForPaint(rowsPaints, before)) {
            std::fprintf(stderr, "rows never painted\n");
            return 1;
        }
        selections.push_back(msSince(start));
    }
    // Read after the last selection: the number of rows left after same-speaker segments are
    // merged.
    const std::size_t rows = static_cast<std::size_t>(section->rowModel().displayedCount());

    QLineEdit* field = section->header()->search()->field();
    field->setFocus();
    // The queries mix accented text, multiple words, upper case, a speaker label and one with no
    // match.
    const char* queries[] = {"budget",  "speaker c", "café",    "zzz",
                             "reunião", "the next",  "SPEAKER", "roadmap review"};
    std::vector<double> keystrokes;
    // 3 rounds over 58 characters give 174 keystroke samples.
    for (int round = 0; round < 3; ++round) {
        for (const char* query : queries) {
            field->clear();
            // Processing here keeps the repaint caused by clear() out of the next keystroke's
            // timing.
            QApplication::processEvents();
            const QString text = QString::fromUtf8(query);
            for (const QChar character : text) {
                const int before = rowsPaints.paints;
                const auto start = Clock::now();
                // A typed character as the window system delivers it (keyClicks takes ASCII only).
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
                QApplication::sendEvent(field, &press);
                // A query without rows paints the placeholder instead of the list.
                waitForPaint(rowsPaints, before);
                keystrokes.push_back(msSince(start));
            }
        }
    }

    std::printf("segments=%d merged rows=%zu selections=%zu keystrokes=%zu\n", kSegments, rows,
                selections.size(), keystrokes.size());
    const double firstDisplay = percentile(selections, 0.5);
    const double searchP95 = percentile(keystrokes, 0.95);
    report("ui_transcript_first_display", firstDisplay, "<=100ms", firstDisplay <= 100);
    report("ui_transcript_search_p95", searchP95, "<=16ms", searchP95 <= 16);
    // The model is destroyed before its library folder is deleted.
    model.reset();
    std::error_code ignored;
    // The error_code overload means a failed removal reports into ignored instead of throwing.
    fs::remove_all(folder, ignored);
    return 0;
}
