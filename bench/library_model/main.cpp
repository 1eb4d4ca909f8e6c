// The library side of the application model on a library of 10,000 sessions with memos, on a
// memory file system (/dev/shm) when there is one:
//
//   BENCH library_model_startup_ms     model construction to the first selection; ref: a bare
//                                      loadSessions and 10,000 loadMemo; target: ratio <= 1.3
//   BENCH library_filter_keystroke_ms  p95 of one query tested against every session; ref:
//                                      std::string::find on lower-cased copies; target: <= 8 ms
//   BENCH library_filter_keystroke_loaded_ms  the same, keys 30 ms apart as typed, while one
//                                      compiler per processor runs as in a parallel build; same
//                                      ref and target, the ref under the same load
//   BENCH update_session_main_thread_ms  p95 of updateSession on the main thread; ref: one bare
//                                      saveSessions of the list; target: <= 16 ms
//   BENCH library_first_window_10k_ms  median of model creation to the first list built (what the
//                                      window waits for); ref: the same with an empty library;
//                                      target: ratio <= 1.3
//   BENCH library_first_window_vs_list_read_ms  the same; ref: a bare loadSessions of the list,
//                                      which the window waits for on purpose; target: ratio <= 1.3
//   BENCH selection_main_thread_ms     p95 of the main thread's share of selecting a session with
//                                      a two-hour transcript and its memo (the call and the answer
//                                      shown); ref: reading both files on the main thread;
//                                      target: <= 16 ms

#include "app/model/AppModel.h"

#include <QCoreApplication>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <csignal>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSessions = 10000;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile95(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(static_cast<double>(values.size() - 1) * 0.95)];
}

void report(const char* name, double ours, double ref, double ratio, const char* target, bool met) {
    std::printf("BENCH %s ours=%.2f ref=%.2f ratio=%.2f target=%s met=%s\n", name, ours, ref, ratio, target,
                met ? "yes" : "no");
}

// A parallel build: one compiler per processor, each compiling a source file that pulls in much
// of the standard library, again and again. The compilers end with this object, or with the
// benchmark should it die first.
class ParallelBuild {
public:
    explicit ParallelBuild(const fs::path& folder) {
        const fs::path source = folder / "build-load.cpp";
        std::FILE* file = std::fopen(source.c_str(), "w");
        if (file == nullptr) {
            return;
        }
        std::fputs("#include <algorithm>\n#include <map>\n#include <regex>\n#include <sstream>\n"
                   "#include <string>\n#include <unordered_map>\n#include <vector>\n"
                   "int work(const std::string& text) {\n"
                   "    std::map<std::string, int> counts;\n"
                   "    std::regex word(\"[a-z]+\");\n"
                   "    for (auto it = std::sregex_iterator(text.begin(), text.end(), word);\n"
                   "         it != std::sregex_iterator(); ++it) { ++counts[it->str()]; }\n"
                   "    std::vector<std::pair<std::string, int>> sorted(counts.begin(), counts.end());\n"
                   "    std::sort(sorted.begin(), sorted.end());\n"
                   "    std::ostringstream out; for (auto& [w, n] : sorted) out << w << n;\n"
                   "    return static_cast<int>(out.str().size());\n}\n",
                   file);
        std::fclose(file);
        const std::string command = std::string("while :; do '") + VZ_BENCH_COMPILER +
                                    "' -O2 -std=c++20 -c -o /dev/null '" + source.string() + "'; done";
        cpu_set_t usable;
        CPU_ZERO(&usable);
        const int processors = sched_getaffinity(0, sizeof(usable), &usable) == 0 ? CPU_COUNT(&usable) : 2;
        for (int i = 0; i < processors; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                // A group of its own, so the compiler it runs ends with it.
                setpgid(0, 0);
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            if (child > 0) {
                m_children.push_back(child);
            }
        }
        // Under way once every compiler has started.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ~ParallelBuild() {
        for (const pid_t child : m_children) {
            kill(-child, SIGKILL);
            kill(child, SIGKILL);
        }
        for (const pid_t child : m_children) {
            waitpid(child, nullptr, 0);
        }
    }
    ParallelBuild(const ParallelBuild&) = delete;
    ParallelBuild& operator=(const ParallelBuild&) = delete;
    std::size_t size() const { return m_children.size(); }

private:
    std::vector<pid_t> m_children;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

vz::AppModelDependencies dependenciesFor(const fs::path& folder, const fs::path& root) {
    vz::AppModelDependencies deps;
    deps.userDefaults = std::make_shared<QSettings>(
        QString::fromStdString((folder / "settings.ini").string()), QSettings::IniFormat);
    deps.preferredLanguages = std::vector<std::string>{"en-US"};
    deps.fallbackParentDirectory = folder / "cache";
    deps.fileStoreFactory = [root](const std::optional<fs::path>&) { return vz::FileStore::open(root); };
    deps.readiness.capturePermissionProvider = [] { return vz::CapturePermissionState{}; };
    return deps;
}

// Model creation until the library list the window opens with is built: every session tested
// against the empty search, as the list does. The model is dropped after its background work.
double firstWindowMs(const fs::path& folder, const fs::path& root) {
    const auto start = Clock::now();
    auto model = std::move(vz::AppModel::create(dependenciesFor(folder, root)).value());
    const double created = msSince(start);
    std::size_t listed = 0;
    for (const auto& session : model->library().sessions()) {
        listed += model->library().sessionMatchesLibraryQuery(session, QString(), std::nullopt) ? 1 : 0;
    }
    const double ms = msSince(start);
    if (qEnvironmentVariableIsSet("VZ_BENCH_DETAIL")) {
        std::printf("first window of %zu sessions: %.2f ms, of which the model %.2f ms\n",
                    model->library().sessions().size(), ms, created);
    }
    if (listed != model->library().sessions().size()) {
        std::fprintf(stderr, "the empty search left sessions out\n");
    }
    while (model->library().isLoadingSelection() || model->library().isWarmingMemos()) {
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
    return ms;
}

// A two-hour meeting: a segment every five seconds among four speakers.
vz::TranscriptDocument twoHourTranscript(const vz::Uuid& sessionId) {
    vz::TranscriptDocument document;
    document.sessionID = sessionId;
    document.languageHint = "en";
    const char* speakers[] = {"Speaker 1", "Speaker 2", "Speaker 3", "Speaker 4"};
    for (int i = 0; i < 2 * 60 * 60 / 5; ++i) {
        vz::TranscriptSegment segment;
        segment.id = vz::Uuid::generate();
        segment.start = 5.0 * i;
        segment.end = segment.start + 4.8;
        segment.speakerLabel = speakers[(i / 3) % 4];
        segment.text = "We went through item " + std::to_string(i) +
                       " of the plan, agreed on the budget for it and left the open questions for next week.";
        document.segments.push_back(segment);
        document.diarization.speakerTimeline.push_back(
            {vz::Uuid::generate(), segment.start, segment.end, segment.speakerLabel});
    }
    document.diarization.speakerCount = 4;
    return document;
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const fs::path parent = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path folder = parent / ("vz-bench-library-model-" + std::to_string(::getpid()));
    const fs::path root = folder / "library";
    fs::create_directories(folder);

    std::vector<vz::Uuid> transcriptIDs;
    {
        auto store = vz::FileStore::open(root).value();
        const auto start = vz::IsoDateTime::parse("2023-03-01T08:00:00Z").value();
        const char* titles[] = {"Weekly sync", "Reunião de orçamento", "Entrevista con el cliente",
                                "Straße planning", "Café review"};
        std::vector<vz::RecordingSession> sessions;
        for (int i = 0; i < kSessions; ++i) {
            vz::RecordingSession s;
            s.id = vz::Uuid::generate();
            s.title = std::string(titles[i % 5]) + " #" + std::to_string(i);
            s.startedAt = start + std::chrono::minutes(37 * i);
            s.duration = 600 + i % 3000;
            s.state = vz::ProcessingState::complete;
            sessions.push_back(s);
            vz::MemoArtifact memo;
            memo.suggestedTitle = "Memo " + std::to_string(i);
            memo.summary = "The team went through the budget, the hiring plan and the next release of item " +
                           std::to_string(i) + ".";
            memo.topics = {"Budget", "Hiring", "Release"};
            memo.tags = {"planning", i % 2 ? "Budget" : "budget", "team-" + std::to_string(i % 40)};
            memo.generatedAt = s.startedAt;
            if (!store->saveMemo(memo, s.id)) {
                std::fprintf(stderr, "memo save failed\n");
                return 1;
            }
        }
        transcriptIDs.push_back(sessions[100].id);
        transcriptIDs.push_back(sessions[5000].id);
        for (const vz::Uuid& id : transcriptIDs) {
            if (!store->saveTranscript(twoHourTranscript(id), id)) {
                std::fprintf(stderr, "transcript save failed\n");
                return 1;
            }
        }
        if (!store->saveSessions(sessions)) {
            std::fprintf(stderr, "list save failed\n");
            return 1;
        }
    }
    const fs::path emptyRoot = folder / "empty-library";
    (void)vz::FileStore::open(emptyRoot).value();

    // The window's wait, with and without 10,000 sessions, alternated so both see the same machine.
    // The list itself is read before the window on purpose; the memos are not.
    std::vector<double> fullWindows;
    std::vector<double> emptyWindows;
    std::vector<double> listReads;
    for (int round = 0; round < 5; ++round) {
        emptyWindows.push_back(firstWindowMs(folder, emptyRoot));
        fullWindows.push_back(firstWindowMs(folder, root));
        const auto listStart = Clock::now();
        auto store = vz::FileStore::open(root).value();
        listReads.push_back(store->loadSessions().value().size() == kSessions ? msSince(listStart) : 0);
    }
    const double fullWindow = median(fullWindows);
    const double emptyWindow = median(emptyWindows);
    const double listRead = median(listReads);
    report("library_first_window_10k_ms", fullWindow, emptyWindow, fullWindow / emptyWindow, "ratio<=1.3",
           fullWindow / emptyWindow <= 1.3);
    report("library_first_window_vs_list_read_ms", fullWindow, listRead, fullWindow / listRead, "ratio<=1.3",
           fullWindow / listRead <= 1.3);

    // Reference: what the start-up has to read anyway.
    auto refStart = Clock::now();
    auto store = vz::FileStore::open(root).value();
    const auto loaded = store->loadSessions().value();
    for (const auto& session : loaded) {
        (void)store->loadMemo(session.id);
    }
    const double refStartup = msSince(refStart);

    auto modelStart = Clock::now();
    auto model = std::move(vz::AppModel::create(dependenciesFor(folder, root)).value());
    const double startup = msSince(modelStart);
    if (!model->library().selectedSessionID()) {
        std::fprintf(stderr, "nothing selected\n");
        return 1;
    }
    report("library_model_startup_ms", startup, refStartup, startup / refStartup, "ratio<=1.3",
           startup / refStartup <= 1.3);

    // The rest measures the library once its start-up reads are in.
    while (model->library().isLoadingSelection() || model->library().isWarmingMemos()) {
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }

    // One keystroke: the query tested against every session, as the library list does.
    const char* queries[] = {"w",       "we",   "wee",    "week",        "weekl",
                             "weekly",  "s",    "st",     "stra",        "STRASSE",
                             "caf",     "café", "budget", "hiring plan", "team-1",
                             "memo 99", "#12",  "reuni",  "orçamento",   "nothing here"};
    std::vector<std::string> lowerTexts;
    for (const auto& [id, entry] : model->library().librarySearchIndex().entries) {
        lowerTexts.push_back(lowered(entry.searchableText));
    }
    std::size_t matched = 0;
    // The p95 of our keystrokes and of the reference's.
    const auto keystrokes = [&](std::chrono::milliseconds typingPause) {
        std::vector<double> ours;
        std::vector<double> refs;
        for (int round = 0; round < 5; ++round) {
            for (const char* query : queries) {
                std::this_thread::sleep_for(typingPause);
                const QString text = QString::fromUtf8(query);
                auto start = Clock::now();
                for (const auto& session : model->library().sessions()) {
                    matched +=
                        model->library().sessionMatchesLibraryQuery(session, text, std::nullopt) ? 1 : 0;
                }
                ours.push_back(msSince(start));
                const std::string needle = lowered(query);
                start = Clock::now();
                for (const auto& haystack : lowerTexts) {
                    matched += haystack.find(needle) != std::string::npos ? 1 : 0;
                }
                refs.push_back(msSince(start));
            }
        }
        return std::pair{percentile95(ours), percentile95(refs)};
    };
    const auto [keystroke, keystrokeRef] = keystrokes(std::chrono::milliseconds(0));
    report("library_filter_keystroke_ms", keystroke, keystrokeRef, keystroke / keystrokeRef, "<=8ms",
           keystroke <= 8);
    {
        const ParallelBuild load(folder);
        std::printf("machine loaded by %zu compilers\n", load.size());
        // Keys come apart as a person types them; the window's thread waits between them, as it
        // does in the program, and the scheduler treats it as the interactive thread it is.
        const auto [loaded, loadedRef] = keystrokes(std::chrono::milliseconds(30));
        report("library_filter_keystroke_loaded_ms", loaded, loadedRef, loaded / loadedRef, "<=8ms",
               loaded <= 8);
    }

    // Updates: the main thread's share only; the writer thread saves behind it.
    std::vector<double> updates;
    for (int i = 0; i < 60; ++i) {
        vz::RecordingSession changed =
            model->library().sessions()[static_cast<std::size_t>(i * 97 % kSessions)];
        changed.title += " (edited)";
        const auto start = Clock::now();
        model->library().updateSession(changed);
        updates.push_back(msSince(start));
    }
    model->flushSessionSaves();
    const auto saveStart = Clock::now();
    (void)store->saveSessions(model->library().sessions());
    const double bareSave = msSince(saveStart);
    const double update = percentile95(updates);
    report("update_session_main_thread_ms", update, bareSave, update / bareSave, "<=16ms", update <= 16);

    // Selection: the call, then the answer shown when the files come back from the writer thread.
    model->flushSessionSaves();
    std::vector<double> selections;
    std::vector<double> selectionRefs;
    for (int i = 0; i < 30; ++i) {
        const vz::Uuid& id = transcriptIDs[static_cast<std::size_t>(i % 2)];
        auto start = Clock::now();
        model->library().select(id);
        double mainThread = msSince(start);
        while (model->library().isLoadingSelection()) {
            start = Clock::now();
            QCoreApplication::processEvents();
            if (!model->library().isLoadingSelection()) {
                mainThread += msSince(start);
            } else {
                QThread::usleep(100);
            }
        }
        if (!model->library().currentTranscript() || model->library().currentTranscript()->sessionID != id) {
            std::fprintf(stderr, "the selection's transcript did not show\n");
            return 1;
        }
        selections.push_back(mainThread);
        start = Clock::now();
        const auto transcript = store->loadTranscript(id);
        const auto memo = store->loadMemo(id);
        selectionRefs.push_back(msSince(start));
        matched += (transcript && *transcript ? 1 : 0) + (memo && *memo ? 1 : 0);
    }
    const double selection = percentile95(selections);
    const double selectionRef = percentile95(selectionRefs);
    report("selection_main_thread_ms", selection, selectionRef, selection / selectionRef, "<=16ms",
           selection <= 16);

    std::printf("matches counted: %zu\n", matched);
    model.reset();
    fs::remove_all(folder);
    return 0;
}
