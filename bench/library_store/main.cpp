// Loads and saves a library index of 10,000 sessions (every field set) and compares the load
// with Python's json.load of the same file, run in the same process tree right after.
//
//   BENCH library_store_load  ours=<ms> ref=<python3 json.load ms> ...  target: not slower
//   BENCH library_store_save  ours=<ms> ref=<our load ms> ...           target: at most 2x
//
// The files live on a memory file system (/dev/shm) when there is one, where flushing to disk
// costs nothing, so the save figure leaves the disk's fsync out as the target asks. A save on
// the temporary folder's file system, fsync included, is printed for information, and so is
// Python's json.load timed inside the interpreter (no start-up), a stricter reference.

#include "core/library/FileStore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vz::FileStore;
using vz::RecordingSession;

constexpr int kSessions = 10000;
constexpr int kRuns = 7;
constexpr long kTmpfsMagic = 0x01021994;

std::vector<RecordingSession> sampleSessions() {
    const auto start = vz::IsoDateTime::parse("2023-03-01T08:00:00Z").value();
    const char* titles[] = {"Weekly sync", "Reunião de orçamento — Q3", "Entrevista con el cliente / demo",
                            "1:1 \"Ana\" & Bruno", "Retro\tplanning\nnotes"};
    const vz::ProcessingState states[] = {vz::ProcessingState::complete, vz::ProcessingState::memoFailed,
                                          vz::ProcessingState::transcriptionFailed};
    std::vector<RecordingSession> sessions;
    sessions.reserve(kSessions);
    for (int i = 0; i < kSessions; ++i) {
        RecordingSession s;
        s.id = vz::Uuid::generate();
        s.title = std::string(titles[i % 5]) + " #" + std::to_string(i);
        s.sourceMode = static_cast<vz::SourceMode>(i % 3);
        s.startedAt = start + std::chrono::minutes(37 * i);
        s.endedAt = s.startedAt + std::chrono::seconds(600 + i % 3000);
        s.duration = 600.0 + (i % 3000) + (i % 7) * 0.125;
        const std::string folder = "/home/user/.local/share/VuzadAdoze/Recordings/" + s.id.toString() + "/";
        s.originalAudioPath = folder + "2023-03-01-0800-weekly-sync-" + std::to_string(i) + ".m4a";
        s.normalizedAudioPath =
            folder + "2023-03-01-0800-weekly-sync-" + std::to_string(i) + "-16khz-mono.wav";
        s.rawCapturePath = folder + "raw-capture.mp4";
        s.transcriptPath = folder + "transcript-v1.json";
        s.memoPath = folder + "memo-v1.json";
        s.state = states[i % 3];
        s.statusMessage = "Memo ready.";
        s.errorMessage = "The memo tool stopped: rate limit reached, try again later.";
        sessions.push_back(std::move(s));
    }
    return sessions;
}

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <class F> double timeMedian(F&& work) {
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        const auto begin = Clock::now();
        work();
        runs.push_back(milliseconds(Clock::now() - begin));
    }
    return median(runs);
}

// Python's own timing of json.load alone, without the interpreter's start-up, in ms; a
// negative value when it cannot be run.
double pythonParseOnly(const fs::path& file) {
    const std::string script = "import json,sys,time; t=time.perf_counter(); json.load(open(sys.argv[1])); "
                               "print((time.perf_counter()-t)*1000)";
    const std::string path = file.string();
    char* argv[] = {const_cast<char*>("python3"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()),
                    const_cast<char*>(path.c_str()), nullptr};
    int out[2];
    if (::pipe(out) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "python3", &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(out[0]);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return std::strtod(text.c_str(), nullptr);
}

// Wall time of `python3 -c 'import json,sys; json.load(open(sys.argv[1]))' <file>`, or a
// negative value when it cannot be run.
double pythonLoad(const fs::path& file) {
    const std::string script = "import json,sys; json.load(open(sys.argv[1]))";
    const std::string path = file.string();
    char* argv[] = {const_cast<char*>("python3"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()),
                    const_cast<char*>(path.c_str()), nullptr};
    const auto begin = Clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "python3", nullptr, nullptr, argv, environ) != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto elapsed = milliseconds(Clock::now() - begin);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

fs::path scratchFolder(bool preferMemory) {
    fs::path base = fs::temp_directory_path();
    struct statfs info {};
    if (preferMemory && ::statfs("/dev/shm", &info) == 0 && info.f_type == kTmpfsMagic &&
        ::access("/dev/shm", W_OK) == 0) {
        base = "/dev/shm";
    }
    std::string pattern = (base / "vz-bench-store-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

bool onMemoryFileSystem(const fs::path& folder) {
    struct statfs info {};
    return ::statfs(folder.c_str(), &info) == 0 && info.f_type == kTmpfsMagic;
}

void bench(const char* name, double ours, double ref, double targetRatio, const char* target) {
    const bool haveRef = ref > 0;
    const double ratio = haveRef ? ours / ref : 0;
    if (haveRef) {
        std::printf("BENCH %s ours=%.1fms ref=%.1fms ratio=%.2f target=%s met=%s\n", name, ours, ref, ratio,
                    target, ratio <= targetRatio ? "yes" : "no");
    } else {
        std::printf("BENCH %s ours=%.1fms ref=- ratio=- target=%s met=no\n", name, ours, target);
    }
}

} // namespace

int main() {
    const auto sessions = sampleSessions();
    const fs::path folder = scratchFolder(true);
    auto opened = FileStore::open(folder / "library");
    if (!opened) {
        std::fprintf(stderr, "cannot open the library: %s\n", opened.error().description().c_str());
        return 1;
    }
    auto store = *opened;
    if (auto saved = store->saveSessions(sessions); !saved) {
        std::fprintf(stderr, "save failed: %s\n", saved.error().description().c_str());
        return 1;
    }
    const fs::path index = store->rootDirectory() / "sessions-v1.json";

    bool loadFailed = false;
    const double load = timeMedian([&] {
        auto loaded = store->loadSessions();
        loadFailed |= !loaded || loaded->size() != sessions.size();
    });
    bool saveFailed = false;
    const double save = timeMedian([&] { saveFailed |= !store->saveSessions(sessions); });
    std::vector<double> pythonRuns;
    for (int i = 0; i < kRuns; ++i) {
        pythonRuns.push_back(pythonLoad(index));
    }
    const double python = std::any_of(pythonRuns.begin(), pythonRuns.end(), [](double v) { return v < 0; })
                              ? -1
                              : median(pythonRuns);

    std::vector<double> parseRuns;
    for (int i = 0; i < kRuns; ++i) {
        parseRuns.push_back(pythonParseOnly(index));
    }
    const double pythonParse =
        std::any_of(parseRuns.begin(), parseRuns.end(), [](double v) { return v <= 0; }) ? -1
                                                                                         : median(parseRuns);

    // For information: the same save where fsync reaches a disk.
    const fs::path diskFolder = scratchFolder(false);
    double durableSave = -1;
    if (auto diskStore = FileStore::open(diskFolder / "library")) {
        durableSave = timeMedian([&] { (void)(*diskStore)->saveSessions(sessions); });
    }

    std::printf("index: %d sessions, %.1f MB, on %s\n", kSessions, fs::file_size(index) / 1e6,
                onMemoryFileSystem(folder) ? "a memory file system (fsync is free)"
                                           : "a disk file system (the save includes fsync)");
    std::printf("python3 json.load (whole process, median of %d): %.1f ms\n", kRuns, python);
    std::printf("save with fsync on %s: %.1f ms\n", diskFolder.c_str(), durableSave);
    if (loadFailed || saveFailed) {
        std::fprintf(stderr, "a load or save failed during the runs\n");
    }

    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::remove_all(diskFolder, ignored);

    bench("library_store_load", load, python, 1.0, "ours<=python3_json.load");
    // Stricter than the target: Python's parse alone, its start-up left out.
    bench("library_store_load_vs_parse_only", load, pythonParse, 1.0, "ours<=python3_json.load_in_process");
    bench("library_store_save", save, load, 2.0, "save_without_fsync<=2x_our_load");
    return loadFailed || saveFailed ? 1 : 0;
}
