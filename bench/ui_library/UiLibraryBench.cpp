// The library pane on a library of 10,000 recordings with memos and tags, drawn on a real display
// (run it under Xvfb: xvfb-run -a bench_ui_library):
//
//   BENCH ui_library_first_paint_ms      pane construction to its list's first paint; target <= 300
//   BENCH ui_library_keystroke_p95_ms    one key typed or deleted in the search field, the list
//                                        filtered and repainted; p95 over 6-letter queries typed
//                                        and deleted again; target <= 16
//   BENCH ui_library_scroll_frame_p95_ms one scroll step of the list to its repaint; target <= 16
//
// None has a reference: each is a frame-time target of its own.

#include "app/model/AppModel.h"
#include "ui/library/LibraryPane.h"
#include "ui/controls/BusyFlag.h"
#include "ui/library/SearchVisualField.h"
#include "ui/library/SessionListModel.h"
#include "ui/library/SessionListView.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Library size: writeLibrary makes this many sessions, each with one memo.
constexpr int kSessions = 10000;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts a copy and takes index floor((n − 1) × 0.95): the 96 keystrokes give index 90, the 400
// scroll steps give index 379.
double percentile95(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(static_cast<double>(values.size() - 1) * 0.95)];
}

// The ref and ratio columns are "-" because each figure is judged against its target alone; met
// means at or below the target.
void report(const char* name, double ours, double target) {
    std::printf("BENCH %s ours=%.2f ref=- ratio=- target=<=%.0f met=%s\n", name, ours, target,
                ours <= target ? "yes" : "no");
}

// Notes the first paint of a widget.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    // Returns false so the paint event still reaches the viewport; the filter only watches. Once
    // painted is true, the || keeps it true.
    bool eventFilter(QObject*, QEvent* event) override {
        painted = painted || event->type() == QEvent::Paint;
        return false;
    }
};

// Saves one memo per session as it goes and stops at the first failed save; all sessions are then
// saved in a single call.
bool writeLibrary(const fs::path& root) {
    auto store = vz::FileStore::open(root).value();
    const auto start = vz::IsoDateTime::parse("2023-03-01T08:00:00Z").value();
    // i % 5 picks the title, so each title is shared by 2,000 sessions, told apart by the " #i"
    // suffix.
    const char* titles[] = {"Weekly sync", "Reunião de orçamento", "Entrevista con el cliente",
                            "Straße planning & <b>review</b>", "Café review"};
    std::vector<vz::RecordingSession> sessions;
    for (int i = 0; i < kSessions; ++i) {
        vz::RecordingSession s;
        s.id = vz::Uuid::generate();
        s.title = std::string(titles[i % 5]) + " #" + std::to_string(i);
        // Session 0 starts latest, 370,000 minutes after start; session 9999 starts 37 minutes
        // after start.
        s.startedAt = start + std::chrono::minutes(37 * (kSessions - i));
        // Durations cycle from 600 to 3599.
        s.duration = 600 + i % 3000;
        // Sessions whose index is divisible by 7, including 0, are memoFailed; the rest are
        // complete.
        s.state = i % 7 ? vz::ProcessingState::complete : vz::ProcessingState::memoFailed;
        sessions.push_back(s);
        vz::MemoArtifact memo;
        memo.suggestedTitle = "Memo " + std::to_string(i);
        memo.summary = "The team went through the budget, the hiring plan and the next release of item " +
                       std::to_string(i) + ".";
        memo.topics = {"Budget", "Hiring", "Release"};
        // Odd sessions get "Budget" and even ones "budget"; the team tags run from team-0 to
        // team-39.
        memo.tags = {"planning", i % 2 ? "Budget" : "budget", "team-" + std::to_string(i % 40)};
        memo.generatedAt = s.startedAt;
        if (!store->saveMemo(memo, s.id)) {
            return false;
        }
    }
    return static_cast<bool>(store->saveSessions(sessions));
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    vz::Theme::instance().installApplicationStyle();
    // Uses /dev/shm when it exists; the process id in the folder name keeps concurrent runs apart.
    const fs::path parent = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path folder = parent / ("vz-bench-ui-library-" + std::to_string(::getpid()));
    const fs::path root = folder / "library";
    fs::create_directories(folder);
    if (!writeLibrary(root)) {
        std::fprintf(stderr, "could not write the library\n");
        return 1;
    }

    vz::AppModelDependencies deps;
    deps.userDefaults = std::make_shared<QSettings>(
        QString::fromStdString((folder / "settings.ini").string()), QSettings::IniFormat);
    deps.preferredLanguages = std::vector<std::string>{"en-US"};
    deps.fallbackParentDirectory = folder / "cache";
    // Ignores the chosen path and always opens the library written above.
    deps.fileStoreFactory = [&](const std::optional<fs::path>&) { return vz::FileStore::open(root); };
    // Every readiness provider returns a fixed answer, so nothing is probed while the pane is
    // measured.
    deps.readiness.capturePermissionProvider = [] { return vz::CapturePermissionState{}; };
    deps.readiness.codexReadinessProvider = [](vz::CodexMemoService&, vz::AppLanguage, std::stop_token) {
        return vz::CodexReadiness{.status = vz::CodexReadiness::Status::cliMissing};
    };
    deps.readiness.openCodeReadinessProvider = [](vz::OpenCodeMemoService&, vz::AppLanguage,
                                                  std::stop_token) {
        return vz::OpenCodeReadiness{.status = vz::OpenCodeReadiness::Status::cliMissing};
    };
    deps.readiness.screenCaptureDisplayAvailability = [](const vz::CapturePermissionState&) {
        return std::nullopt;
    };
    deps.readiness.speechModelReadinessProvider = [] { return vz::SpeechModelReadiness{}; };
    deps.readiness.ffmpegExecutableProvider = [] { return std::nullopt; };
    auto model = std::move(vz::AppModel::create(std::move(deps)).value());

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(320, 800);
    window.show();
    // Timing starts only once the window is on screen; without a display the run exits with 1.
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "no display: run under xvfb-run\n");
        return 1;
    }

    // Construction to the list's first paint.
    const auto buildStart = Clock::now();
    // The clock started before construction, so the figure includes building the pane and loading
    // its list.
    auto* pane =
        new vz::LibraryPane(model->library(), model->recording(),
                            *vz::BusyFlag::following(*model, model.get()), model->appLanguage(), &window);
    PaintWatch watch;
    // The list paints in its viewport, so the filter is installed there.
    pane->listView()->viewport()->installEventFilter(&watch);
    layout->addWidget(pane);
    pane->show();
    // Pumps events in 5 ms slices. If no paint comes within 10 s, firstPaint is about 10,000 ms
    // and is reported as not met.
    while (!watch.painted && msSince(buildStart) < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double firstPaint = msSince(buildStart);

    // Keystrokes: each 6-letter query typed and deleted again, every key painted before the next.
    QLineEdit* field = pane->searchField()->field();
    field->setFocus();
    QCoreApplication::processEvents();
    const char* queries[] = {"weekly", "budget", "review", "strass", "reunia", "team-1", "zzzzzz", "hiring"};
    std::vector<double> keys;
    for (const char* query : queries) {
        const QString text = QString::fromUtf8(query);
        for (QChar letter : text) {
            const auto start = Clock::now();
            // Each sample covers the key, a forced synchronous repaint and the queued events it
            // leaves behind.
            QTest::keyClicks(field, QString(letter));
            pane->listView()->viewport()->repaint();
            QCoreApplication::processEvents();
            keys.push_back(msSince(start));
        }
        // One backspace per letter, so the field is empty again before the next query.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const auto start = Clock::now();
            QTest::keyClick(field, Qt::Key_Backspace);
            pane->listView()->viewport()->repaint();
            QCoreApplication::processEvents();
            keys.push_back(msSince(start));
        }
    }

    // Scrolling: steps of a wheel notch down the list, each repainted.
    QScrollBar* bar = pane->listView()->verticalScrollBar();
    std::vector<double> frames;
    for (int step = 0; step < 400; ++step) {
        const auto start = Clock::now();
        // 72 pixels a step over 400 steps; the scroll bar clamps at its maximum, so once the end
        // of the list is reached the remaining steps stay in place.
        bar->setValue(bar->value() + 72);
        pane->listView()->viewport()->repaint();
        QCoreApplication::processEvents();
        frames.push_back(msSince(start));
    }

    // Detail mode times refresh alone, 40 times. It is printed apart from the BENCH lines.
    if (qEnvironmentVariableIsSet("VZ_BENCH_DETAIL")) {
        std::vector<double> filters;
        for (int i = 0; i < 40; ++i) {
            const auto start = Clock::now();
            pane->listModel()->refresh();
            filters.push_back(msSince(start));
        }
        std::printf("filter alone p95 %.2f ms\n", percentile95(filters));
    }
    report("ui_library_first_paint_ms", firstPaint, 300);
    report("ui_library_keystroke_p95_ms", percentile95(keys), 16);
    report("ui_library_scroll_frame_p95_ms", percentile95(frames), 16);

    // The pane was built from the model's parts, so it is deleted before the model.
    delete pane;
    model.reset();
    // The error_code overload keeps a failed removal from throwing at exit.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
