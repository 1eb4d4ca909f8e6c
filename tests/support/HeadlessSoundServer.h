#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace vz::test {

// A private PulseAudio server for tests and benchmarks, started as a child of this process:
// no hardware, a null sink "vz_speakers" as the default output (its monitor is the system
// audio), and a second null sink "vz_mic_feed" remapped as the virtual microphone "vz_mic",
// the default input. It also runs as root. Creating it points this process's sound clients at
// it (PULSE_SERVER); destroying it stops the server and removes its folder. Should this process
// die first, the kernel sends the server SIGTERM, so nothing is left running.
class HeadlessSoundServer {
public:
    static constexpr const char* kSpeakerSink = "vz_speakers";
    static constexpr const char* kMicrophoneFeedSink = "vz_mic_feed";
    static constexpr const char* kMicrophoneSource = "vz_mic";

    // Null with a message in `error` when the server could not be started.
    static std::unique_ptr<HeadlessSoundServer> start(std::string& error);
    ~HeadlessSoundServer();
    HeadlessSoundServer(const HeadlessSoundServer&) = delete;
    HeadlessSoundServer& operator=(const HeadlessSoundServer&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }
    pid_t pid() const { return m_pid; }
    // A few seconds of synthetic speech (espeak-ng), made once per server.
    const std::filesystem::path& speechFile() const { return m_speech; }
    // Runs pactl with these arguments against this server; true on exit status 0.
    bool pactl(const std::vector<std::string>& arguments) const;
    // Stops the server now, as a crash of the sound server would.
    void kill();
    // Stops the server and starts a fresh one on the same socket, as a restarted user server
    // would be. False with a message in `error` when it did not come back.
    bool restart(std::string& error);

private:
    HeadlessSoundServer() = default;
    // Starts the server from the prepared folder and waits until it answers.
    bool launch(std::string& error);

    std::filesystem::path m_folder;
    std::filesystem::path m_speech;
    pid_t m_pid = -1;
};

// Plays the server's speech file into a sink over and over until destroyed.
class SpeechPlayer {
public:
    SpeechPlayer(const HeadlessSoundServer& server, std::string sink);
    ~SpeechPlayer();
    SpeechPlayer(const SpeechPlayer&) = delete;
    SpeechPlayer& operator=(const SpeechPlayer&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<pid_t> m_child{-1};
    std::thread m_thread;
};

// Runs a program (no shell) and waits for it; its exit status, or -1 when it could not run.
int runProgram(const std::vector<std::string>& arguments, bool quiet = true);

} // namespace vz::test
