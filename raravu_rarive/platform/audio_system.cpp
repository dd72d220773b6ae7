/*
 * Simulates a sound system in memory: a table of device volumes, a list of streams tagged with
 * their device, and a list of watches, all under one mutex. The controls change these tables and
 * the AudioSystem calls read them, throwing OSError where a device or stream is absent or a
 * failure was asked for. Only start_stream reaches the watches; it runs their callbacks after
 * giving up its lock.
 */
#include "raravu_rarive/platform/audio_system.h"

#include "raravu_rarive/core/errors.h"

#include <algorithm>

namespace raravu_rarive {

// Handle to one entry of watches_, found by id. It keeps a reference to the system, which must
// outlive it. Destroying the handle does not remove the entry; that takes `stop`.
class FakeAudioSystem::FakeWatch : public StreamWatch {
public:
    FakeWatch(FakeAudioSystem& system, int id) : system_(system), id_(id) {}
    void stop() override {
        std::lock_guard lock(system_.mutex_);
        // Thrown before anything is erased, so the watch stays registered and `stop` can be tried
        // again. A second `stop` after a successful one finds nothing to erase.
        if (system_.fail_unwatch_) throw OSError(QStringLiteral("the notification could not be removed"));
        std::erase_if(system_.watches_, [this](const Watch& w) { return w.id == id_; });
    }

private:
    FakeAudioSystem& system_;
    int id_;
};

QString FakeAudioSystem::default_output() {
    std::lock_guard lock(mutex_);
    // An empty name stands for no device. The name is not looked up in volumes_, so a default that
    // was never added is returned here and fails in master_volume.
    if (default_.isEmpty()) throw OSError(QStringLiteral("no audio output device"));
    return default_;
}

double FakeAudioSystem::master_volume(const QString& device) {
    std::lock_guard lock(mutex_);
    const auto it = volumes_.find(device);
    if (it == volumes_.end()) throw OSError(QStringLiteral("no such output device"));
    return it->second;
}

void FakeAudioSystem::set_master_volume(const QString& device, double level) {
    std::lock_guard lock(mutex_);
    // Tested first because operator[] would otherwise create the unknown device. The level is
    // stored as given, without clamping.
    if (!volumes_.contains(device)) throw OSError(QStringLiteral("no such output device"));
    volumes_[device] = level;
}

std::vector<AudioStream> FakeAudioSystem::streams(const QString& device) {
    std::lock_guard lock(mutex_);
    // Copies in the order the streams were added; an unknown device gives an empty list, not an
    // error.
    std::vector<AudioStream> found;
    for (const auto& [owner, stream] : streams_) {
        if (owner == device) found.push_back(stream);
    }
    return found;
}

void FakeAudioSystem::set_stream_muted(const QString& stream_id, bool muted) {
    std::lock_guard lock(mutex_);
    // Checked before the search, so a refusing id reports the refusal even when its stream has
    // ended.
    if (std::find(failing_mutes_.begin(), failing_mutes_.end(), stream_id) != failing_mutes_.end())
        throw OSError(QStringLiteral("stream %1 refused the mute").arg(stream_id));
    for (auto& [owner, stream] : streams_) {
        if (stream.id == stream_id) {
            stream.muted = muted;
            return;
        }
    }
    throw OSError(QStringLiteral("stream %1 has ended").arg(stream_id));
}

std::unique_ptr<StreamWatch> FakeAudioSystem::watch_new_streams(const QString& device,
                                                                std::function<void(const AudioStream&)> on_new) {
    std::lock_guard lock(mutex_);
    // Ids count up from 1 and are not reused, which watches_made relies on.
    const int id = next_watch_++;
    watches_.push_back(Watch{id, device, std::move(on_new)});
    return std::make_unique<FakeWatch>(*this, id);
}

void FakeAudioSystem::add_device(const QString& device, double volume) {
    std::lock_guard lock(mutex_);
    // Adding a device again just replaces its volume.
    volumes_[device] = volume;
}

void FakeAudioSystem::set_default(const QString& device) {
    std::lock_guard lock(mutex_);
    default_ = device;
}

void FakeAudioSystem::add_stream(const QString& device, const AudioStream& stream) {
    std::lock_guard lock(mutex_);
    streams_.emplace_back(device, stream);
}

void FakeAudioSystem::start_stream(const QString& device, const AudioStream& stream) {
    // Callbacks are copied under the lock and called after it, so one of them may add or stop a
    // watch without upsetting the loop over watches_, and other threads are not held up. The
    // stream is already listed by then, so a callback can mute it.
    std::vector<std::function<void(const AudioStream&)>> callbacks;
    {
        std::lock_guard lock(mutex_);
        streams_.emplace_back(device, stream);
        for (const Watch& watch : watches_) {
            if (watch.device == device) callbacks.push_back(watch.on_new);
        }
    }
    for (const auto& callback : callbacks) callback(stream);
}

void FakeAudioSystem::end_stream(const QString& stream_id) {
    std::lock_guard lock(mutex_);
    // Removes every entry with the id; an unknown id does nothing.
    std::erase_if(streams_, [&](const auto& entry) { return entry.second.id == stream_id; });
}

void FakeAudioSystem::fail_mute_of(const QString& stream_id) {
    std::lock_guard lock(mutex_);
    // Stays in force for the life of the system, even if the stream ends and starts again.
    failing_mutes_.push_back(stream_id);
}

void FakeAudioSystem::fail_unwatch(bool fail) {
    std::lock_guard lock(mutex_);
    fail_unwatch_ = fail;
}

bool FakeAudioSystem::muted(const QString& stream_id) const {
    std::lock_guard lock(mutex_);
    for (const auto& [owner, stream] : streams_) {
        if (stream.id == stream_id) return stream.muted;
    }
    // An unknown stream looks the same as one that is not muted.
    return false;
}

double FakeAudioSystem::volume(const QString& device) const {
    std::lock_guard lock(mutex_);
    const auto it = volumes_.find(device);
    // -1.0 marks an unknown device, where master_volume throws.
    return it == volumes_.end() ? -1.0 : it->second;
}

int FakeAudioSystem::active_watches() const {
    std::lock_guard lock(mutex_);
    return int(watches_.size());
}

int FakeAudioSystem::watches_made() const {
    std::lock_guard lock(mutex_);
    // Counts stopped watches too: after three calls next_watch_ is 4, and this gives 3.
    return next_watch_ - 1;
}

}  // namespace raravu_rarive
