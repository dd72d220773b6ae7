/*
 * Starts or restarts a file's take on a deck, and supplies the path, time and random helpers that
 * this needs. A take sets the envelope's start and the leveler's gain before the deck is given its
 * source, position and play order. Fade timing at a seam runs on the monotonic clock, while the
 * envelope's start comes from the Clock passed in.
 */
#include "raravu_rarive/audio/player_common.h"

#include "raravu_rarive/audio/audio_transition.h"
#include "raravu_rarive/audio/volume_control.h"
#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/platform/gst_deck.h"
#include "raravu_rarive/programme/audio_sources.h"

#include <QUrl>

#include <algorithm>
#include <chrono>
#include <random>

namespace raravu_rarive {

namespace {

std::mt19937& process_random() {
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

}  // namespace

// `count` must be at least 1, since the range 0 to -1 is not valid for the distribution.
int uniform_index(int count) { return std::uniform_int_distribution<int>(0, count - 1)(process_random()); }

QString local_file(const MediaDeck* deck) { return deck->source().toLocalFile(); }

std::int64_t monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::optional<QString> try_resolved(const QString& path) {
    try {
        // Only OSError becomes an empty result; any other exception passes on to the caller.
        return resolved_path(path);
    } catch (const OSError&) {
        return std::nullopt;
    }
}

QString resolved_or_self(const QString& path) { return try_resolved(path).value_or(path); }

qint64 fade_in_reached_ms(std::int64_t due_ns) {
    // A start due 30 ms ago gives 150; one still to come gives 120, as the wait is clamped to 0.
    return FADE_IN_HEAD_MS + std::max<std::int64_t>(0, monotonic_ns() - due_ns) / 1'000'000;
}

void load_unless_held(MediaDeck& player, const QString& path) {
    if (local_file(&player) != path || player.media_status() == QMediaPlayer::InvalidMedia)
        player.set_source(QUrl::fromLocalFile(path));
}

DeckFactory or_real(DeckFactory decks) { return decks ? std::move(decks) : gst_deck_factory(); }

void begin_take(TrackEnvelope& envelope, AutomaticVolumeLeveler& leveler, const AudioConfig& config, const Clock& clock,
                double fade_in_from) {
    envelope.started_at = clock_seconds(clock);
    // PlaylistController::play_index reads the deadline before this clears it, and puts it back
    // for a row already sounding.
    envelope.deadline.reset();
    // Without a fade length the take starts at full gain, whatever `fade_in_from` says.
    leveler.transition_gain = config.fade_ms != 0 ? fade_in_from : 1.0;
    leveler.refresh();
}

void retake_after_outage(MediaDeck& player, TrackEnvelope& envelope, AutomaticVolumeLeveler& leveler,
                         const AudioConfig& config, const Clock& clock, const QString& path, qint64 position) {
    leveler.reset();
    begin_take(envelope, leveler, config, clock);
    player.set_source(QUrl::fromLocalFile(path));
    // The position follows the source, so that it applies to the newly loaded media.
    player.set_position(position);
    player.play();
}

}  // namespace raravu_rarive
