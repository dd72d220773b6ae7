#pragma once

#include "raravu_rarive/core/models.h"
#include "raravu_rarive/platform/media_deck.h"

#include <QString>

#include <cstdint>

#include <optional>

// What the three players (playlist, Adhan, scheduled clips) do alike with their decks.
namespace raravu_rarive {

class AutomaticVolumeLeveler;
class Clock;
class TrackEnvelope;

// A uniform draw of 0 .. count-1 from one process-wide generator (the shuffle, the random Adhan).
int uniform_index(int count);

QString local_file(const MediaDeck* deck);

std::int64_t monotonic_ns();

// Resolved absolute path text; none when resolving fails.
std::optional<QString> try_resolved(const QString& path);
QString resolved_or_self(const QString& path);

// A track that starts by itself at a seam fades in from where its fade would stand this long
// in, not from silence: the GUI thread raises its volume only once it has swapped the decks and
// got through the handlers of the change of track (100-270 ms in the daily programme), and until
// then the new stream sounded at no volume at all.
constexpr qint64 FADE_IN_HEAD_MS = 120;

// How far into its fade-in a take told to start by itself at `due_ns` stands now: it started at
// the fade's head, or starts there.
qint64 fade_in_reached_ms(std::int64_t due_ns);

// Loads `path` on `player` unless it holds it already; a load of it that failed (as a preload
// may have, minutes before) is made again, so that its failure is the player's to handle now.
void load_unless_held(MediaDeck& player, const QString& path);

// `decks`, or the real GStreamer decks when none is given.
DeckFactory or_real(DeckFactory decks);

// A file starts a take of its own. It fades in from silence: until the envelope's first tick
// the new stream would sound at the gain the former take (or none) left behind, and the first
// tick would then drop it to silence, as if the file had started again.
// A take that already sounds fades in on from `fade_in_from` instead.
void begin_take(TrackEnvelope& envelope, AutomaticVolumeLeveler& leveler, const AudioConfig& config, const Clock& clock,
                double fade_in_from = 0.0);

// A take again of `path` from `position`, once a lost output is back: the leveler starts afresh,
// as for any file, and the media is loaded anew (the loss unloaded it).
void retake_after_outage(MediaDeck& player, TrackEnvelope& envelope, AutomaticVolumeLeveler& leveler,
                         const AudioConfig& config, const Clock& clock, const QString& path, qint64 position);

}  // namespace raravu_rarive
