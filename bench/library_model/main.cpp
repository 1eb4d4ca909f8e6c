// The library side of the application model on a library of 10,000 sessions with memos, on a
// memory file system (/dev/shm) when there is one:
//
//   BENCH library_model_startup_ms     model construction to the first selection; ref: a bare
//                                      loadSessions and 10,000 loadMemo; target: ratio <= 1.3
//   BENCH library_filter_keystroke_ms  p95 of one query tested against every session; ref:
//                                      std::string::find on lower-cased copies; target: <= 8 ms
//   BENCH update_session_main_thread_ms  p95 of updateSession on the main thread; ref: one bare
//                                      saveSessions of the list; target: <= 16 ms

#include "app/model/AppModel.h"

#include <QCoreApplication>
#include <QSettings>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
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
        if (!store->saveSessions(sessions)) {
            std::fprintf(stderr, "list save failed\n");
            return 1;
        }
    }

    // Reference: what the start-up has to read anyway.
    auto refStart = Clock::now();
    auto store = vz::FileStore::open(root).value();
    const auto loaded = store->loadSessions().value();
    for (const auto& session : loaded) {
        (void)store->loadMemo(session.id);
    }
    const double refStartup = msSince(refStart);

    vz::AppModelDependencies deps;
    deps.userDefaults = std::make_shared<QSettings>(
        QString::fromStdString((folder / "settings.ini").string()), QSettings::IniFormat);
    deps.preferredLanguages = std::vector<std::string>{"en-US"};
    deps.fallbackParentDirectory = folder / "cache";
    deps.fileStoreFactory = [&](const std::optional<fs::path>&) { return vz::FileStore::open(root); };
    deps.capturePermissionProvider = [] { return vz::CapturePermissionState{}; };
    auto modelStart = Clock::now();
    auto model = std::move(vz::AppModel::create(std::move(deps)).value());
    const double startup = msSince(modelStart);
    if (!model->selectedSessionID()) {
        std::fprintf(stderr, "nothing selected\n");
        return 1;
    }
    report("library_model_startup_ms", startup, refStartup, startup / refStartup, "ratio<=1.3",
           startup / refStartup <= 1.3);

    // One keystroke: the query tested against every session, as the library list does.
    const char* queries[] = {"w",       "we",   "wee",    "week",        "weekl",
                             "weekly",  "s",    "st",     "stra",        "STRASSE",
                             "caf",     "café", "budget", "hiring plan", "team-1",
                             "memo 99", "#12",  "reuni",  "orçamento",   "nothing here"};
    std::vector<double> ours;
    std::vector<double> refs;
    std::vector<std::string> lowerTexts;
    for (const auto& [id, entry] : model->librarySearchIndex().entries) {
        lowerTexts.push_back(lowered(entry.searchableText));
    }
    std::size_t matched = 0;
    for (int round = 0; round < 5; ++round) {
        for (const char* query : queries) {
            const QString text = QString::fromUtf8(query);
            auto start = Clock::now();
            for (const auto& session : model->sessions()) {
                matched += model->sessionMatchesLibraryQuery(session, text, std::nullopt) ? 1 : 0;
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
    const double keystroke = percentile95(ours);
    const double keystrokeRef = percentile95(refs);
    report("library_filter_keystroke_ms", keystroke, keystrokeRef, keystroke / keystrokeRef, "<=8ms",
           keystroke <= 8);

    // Updates: the main thread's share only; the writer thread saves behind it.
    std::vector<double> updates;
    for (int i = 0; i < 60; ++i) {
        vz::RecordingSession changed = model->sessions()[static_cast<std::size_t>(i * 97 % kSessions)];
        changed.title += " (edited)";
        const auto start = Clock::now();
        model->updateSession(changed);
        updates.push_back(msSince(start));
    }
    model->flushSessionSaves();
    const auto saveStart = Clock::now();
    (void)store->saveSessions(model->sessions());
    const double bareSave = msSince(saveStart);
    const double update = percentile95(updates);
    report("update_session_main_thread_ms", update, bareSave, update / bareSave, "<=16ms", update <= 16);

    std::printf("matches counted: %zu\n", matched);
    model.reset();
    fs::remove_all(folder);
    return 0;
}
