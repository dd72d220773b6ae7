#pragma once

#include "raravu_rarive/platform/audio_system.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

namespace raravu_rarive {

// An unbounded first-in-first-out queue shared between threads.
template <typename T>
class FifoQueue {
public:
    void put(T value) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(value));
        }
        ready_.notify_one();
    }
    // Waits as long as it takes.
    T take() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !items_.empty(); });
        T value = std::move(items_.front());
        items_.pop_front();
        return value;
    }
    std::optional<T> try_take() {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return std::nullopt;
        T value = std::move(items_.front());
        items_.pop_front();
        return value;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> items_;
};

// "volume" takes a number, "isolate" a boolean, the others nothing.
using AudioCommandValue = std::variant<std::monostate, double, bool>;
// "volume": the master volume in percent; "isolated": the flag; "error": the failure's text.
using AudioResultValue = std::variant<int, bool, QString>;

struct AudioCommand {
    QString command;
    AudioCommandValue value;
};

struct AudioResult {
    QString kind;
    AudioResultValue value;
};

// The program's door to the computer's sound system outside its own players: sets and
// reports the default device's master volume and, while isolation is on, mutes every other
// program's stream on it. All sound-system calls run on one worker thread; the owner only
// puts commands and takes results, never waiting on the sound system.
class ComputerAudio {
public:
    static constexpr const char* THREAD_NAME = "DAZARO-Windows-audio";
    // The name of the saved mute states' file in the data folder.
    static constexpr const char* SAVED_STATE_FILE = "isolated-streams.json";

    // `saved_state_path` keeps the mute states that isolation changed, so that a start after
    // a crash gives other programs their sound back; empty keeps them in memory only.
    explicit ComputerAudio(std::shared_ptr<AudioSystem> system, QString saved_state_path = QString());
    ~ComputerAudio();
    ComputerAudio(const ComputerAudio&) = delete;
    ComputerAudio& operator=(const ComputerAudio&) = delete;

    void request(const QString& command, AudioCommandValue value = {});
    // Asks the worker to give every stream back its mute state and end; waits at most 3 s.
    void close();
    // The next result, without waiting.
    std::optional<AudioResult> take_result();

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
};

}  // namespace raravu_rarive
