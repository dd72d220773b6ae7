#include "raravu_rarive/audio/computer_audio.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/text.h"
#include "raravu_rarive/core/values.h"
#include "raravu_rarive/platform/private_files.h"

#include <QCoreApplication>
#include <QFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <pthread.h>
#include <unistd.h>

namespace raravu_rarive {

struct ComputerAudio::Shared {
    std::shared_ptr<AudioSystem> system;
    QString saved_state_path;
    FifoQueue<AudioCommand> commands;
    FifoQueue<AudioResult> results;
    std::mutex end_mutex;
    std::condition_variable end_signal;
    bool ended = false;

    void post(const QString& kind, AudioResultValue value) { results.put(AudioResult{kind, std::move(value)}); }
};

namespace {

using Shared = ComputerAudio::Shared;

QString exception_text(const std::exception& failure) { return QString::fromUtf8(failure.what()); }

struct SavedStream {
    QString id;
    qint64 process_id = 0;
    bool previous_mute = false;
};

// The worker's own state; the stream watches reach it through a weak reference, so a watch
// that could not be stopped never touches a worker that has ended.
struct WorkerState : std::enable_shared_from_this<WorkerState> {
    Shared& shared;
    AudioSystem& system;
    std::vector<SavedStream> saved;  // insertion order
    std::vector<std::unique_ptr<StreamWatch>> managers;
    std::atomic<bool> isolated{false};
    std::recursive_mutex state_lock;
    std::optional<QString> endpoint_id;
    const qint64 own_process = qint64(::getpid());
    bool crash_restore_pending = true;  // the record of a crashed run has not been restored yet

    WorkerState(Shared& s, AudioSystem& a) : shared(s), system(a) {}

    // ---- the saved mute states on disk ----

    void write_saved_state() {
        // The record of a crashed run is the only way back for the streams it muted: it stays
        // until its restore has run (the states this run notes are written once it has).
        if (shared.saved_state_path.isEmpty() || crash_restore_pending) return;
        if (saved.empty()) {
            QFile::remove(shared.saved_state_path);
            return;
        }
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const SavedStream& entry : saved) {
            list.push_back({{"id", entry.id.toStdString()},
                            {"process_id", entry.process_id},
                            {"muted", entry.previous_mute}});
        }
        // Through a new file of its own (0600), so that a link planted under the name is replaced.
        const std::string text = list.dump(2);
        replace_private_file(QFile::encodeName(shared.saved_state_path).toStdString(), text.data(), text.size());
    }

    // Streams a crashed run left muted get their state back, provided the same program
    // still owns them. While the sound system cannot be asked (a start at login may come
    // before the sound server), the file is kept and every command tries again.

    void restore_after_crash() {
        if (!crash_restore_pending) return;
        crash_restore_pending = false;
        if (shared.saved_state_path.isEmpty()) return;
        QFile file(shared.saved_state_path);
        if (!file.exists()) return;
        if (!file.open(QIODevice::ReadOnly)) return;
        nlohmann::json list;
        try {
            list = parse_json<nlohmann::json>(file.readAll().toStdString());
        } catch (const ValueError&) {
        }
        file.close();
        std::vector<AudioStream> present;
        try {
            present = system.streams(system.default_output());
        } catch (const std::exception&) {
            crash_restore_pending = true;
            return;
        }
        if (list.is_array()) {
            for (const auto& entry : list) {
                // A damaged entry is passed over; it must not stop the others or the worker.
                if (!entry.is_object()) continue;
                const auto id_member = entry.find("id");
                const auto process_member = entry.find("process_id");
                const auto muted_member = entry.find("muted");
                if (id_member == entry.end() || !id_member->is_string()) continue;
                if (process_member == entry.end() || !process_member->is_number_integer()) continue;
                const QString id = QString::fromStdString(id_member->get<std::string>());
                const qint64 process = process_member->get<qint64>();
                const bool previous = muted_member != entry.end() && muted_member->is_boolean() && muted_member->get<bool>();
                for (const AudioStream& stream : present) {
                    if (stream.id != id || stream.process_id != process) continue;
                    try {
                        system.set_stream_muted(id, previous);
                    } catch (const std::exception&) {
                    }
                }
            }
        }
        write_saved_state();
    }

    // ---- isolation ----

    void protect(const AudioStream& stream) {
        if (stream.process_id == own_process) return;
        std::lock_guard lock(state_lock);
        if (!isolated) return;
        const bool known = std::any_of(saved.begin(), saved.end(), [&](const SavedStream& s) { return s.id == stream.id; });
        if (!known) {
            saved.push_back(SavedStream{stream.id, stream.process_id, stream.muted});
            write_saved_state();
        }
        system.set_stream_muted(stream.id, true);
    }

    void on_session_created(const AudioStream& stream) {
        if (!isolated) return;
        try {
            protect(stream);
        } catch (const std::exception& failure) {
            shared.post(QStringLiteral("error"), exception_text(failure));
        }
    }

    std::function<void(const AudioStream&)> callback() {
        std::weak_ptr<WorkerState> self = weak_from_this();
        return [self](const AudioStream& stream) {
            if (auto state = self.lock()) state->on_session_created(stream);
        };
    }

    void isolation_pass(const QString& device) {
        if (managers.empty() || endpoint_id != device) {
            managers.push_back(system.watch_new_streams(device, callback()));
            endpoint_id = device;
        }
        for (const AudioStream& stream : system.streams(system.default_output())) protect(stream);
    }

    // Gives the noted states back, then ends the watches; the lock keeps a stream that is
    // being noted at this very moment from slipping past the walk.
    void give_back_mutes() {
        std::lock_guard lock(state_lock);
        isolated = false;
        const std::vector<SavedStream> snapshot = saved;
        for (const SavedStream& entry : snapshot) {
            try {
                system.set_stream_muted(entry.id, entry.previous_mute);
            } catch (const std::exception&) {
            }
        }
        saved.clear();
        write_saved_state();
    }

    void restore() {
        give_back_mutes();
        for (auto& manager : managers) manager->stop();
        managers.clear();
    }

    void final_clean_up() {
        isolated = false;
        for (auto& manager : managers) {
            try {
                manager->stop();
            } catch (...) {
            }
        }
        try {
            managers.clear();
            give_back_mutes();
        } catch (...) {
        }
    }

    // ---- commands ----

    void serve(const AudioCommand& entry) {
        const bool polling = entry.command != QLatin1String("volume") && entry.command != QLatin1String("isolate");
        // A poll comes every second for weeks: without isolation it needs the level alone.
        if (polling && !isolated) {
            post_volume(system.default_master_volume());
            return;
        }
        const QString device = system.default_output();
        if (entry.command == QLatin1String("volume")) {
            const double* value = std::get_if<double>(&entry.value);
            if (!value) throw TypeError(QStringLiteral("the volume must be a number"));
            system.set_master_volume(device, std::max(0.0, std::min(100.0, *value)) / 100.0);
        } else if (entry.command == QLatin1String("isolate")) {
            if (truth(entry.value)) {
                isolated = true;
            } else {
                restore();
            }
            shared.post(QStringLiteral("isolated"), bool(isolated));
        }
        if (isolated) isolation_pass(device);
        post_volume(system.master_volume(device));
    }

    void post_volume(double level) { shared.post(QStringLiteral("volume"), int(round_half_even_int(level * 100.0))); }

    static bool truth(const AudioCommandValue& value) {
        if (const bool* flag = std::get_if<bool>(&value)) return *flag;
        if (const double* number = std::get_if<double>(&value)) return *number != 0.0;
        return false;
    }

    void loop() {
        for (;;) {
            const AudioCommand entry = shared.commands.take();
            if (entry.command == QLatin1String("close")) {
                restore();
                return;
            }
            try {
                restore_after_crash();
                serve(entry);
            } catch (const std::exception& failure) {
                if (entry.command == QLatin1String("isolate")) {
                    restore();
                    shared.post(QStringLiteral("isolated"), false);
                }
                shared.post(QStringLiteral("error"), exception_text(failure));
            }
        }
    }
};

void run_worker(const std::shared_ptr<Shared>& shared) {
    // Linux keeps 15 bytes of a thread's name.
    pthread_setname_np(pthread_self(), QByteArray(ComputerAudio::THREAD_NAME).left(15).constData());
    {
        auto state = std::make_shared<WorkerState>(*shared, *shared->system);
        // Nothing may leave the thread: an escaping exception would end the whole program.
        try {
            state->restore_after_crash();
            state->loop();
        } catch (const std::exception& failure) {
            try {
                shared->post(QStringLiteral("error"), exception_text(failure));
            } catch (...) {
            }
        } catch (...) {
            try {
                shared->post(QStringLiteral("error"), QStringLiteral("the system-audio worker failed"));
            } catch (...) {
            }
        }
        state->final_clean_up();
    }
    {
        std::lock_guard lock(shared->end_mutex);
        shared->ended = true;
    }
    shared->end_signal.notify_all();
}

}  // namespace

ComputerAudio::ComputerAudio(std::shared_ptr<AudioSystem> system, QString saved_state_path)
    : shared_(std::make_shared<Shared>()) {
    shared_->system = std::move(system);
    shared_->saved_state_path = std::move(saved_state_path);
    worker_ = std::thread([shared = shared_] { run_worker(shared); });
}

ComputerAudio::~ComputerAudio() { close(); }

void ComputerAudio::request(const QString& command, AudioCommandValue value) {
    shared_->commands.put(AudioCommand{command, std::move(value)});
}

void ComputerAudio::close() {
    if (!worker_.joinable()) return;
    request(QStringLiteral("close"));
    bool ended = false;
    {
        std::unique_lock lock(shared_->end_mutex);
        ended = shared_->end_signal.wait_for(lock, std::chrono::seconds(3), [this] { return shared_->ended; });
    }
    // A call into the sound system that never returns must not hold up the quit: the worker
    // keeps its own reference to everything it uses and ends by itself or with the process.
    if (ended) {
        worker_.join();
    } else {
        worker_.detach();
    }
}

std::optional<AudioResult> ComputerAudio::take_result() { return shared_->results.try_take(); }

}  // namespace raravu_rarive
