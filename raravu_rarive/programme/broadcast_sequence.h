#pragma once

#include "raravu_rarive/core/models.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace raravu_rarive {

// The audio suffixes the sources accept, lower case with their dot.
extern const QStringList SUPPORTED_AUDIO_SUFFIXES;

// Order of two texts by code point (QString::compare orders UTF-16 units, which puts
// characters above U+FFFF before U+E000..U+FFFF).
int compare_code_points(const QString& a, const QString& b);
inline bool code_point_less(const QString& a, const QString& b) { return compare_code_points(a, b) < 0; }

// Natural order key of a file name: pieces alternating text, number, text, ..., text (odd
// count, first and last texts possibly empty). A number piece holds the run's value as
// canonical ASCII digits (no leading zeros, "0" for zero), whatever script the digits were
// written in, so numbers of any length compare exactly.
struct NaturalSortKey {
    std::vector<std::u32string> pieces;

    static int compare(const NaturalSortKey& a, const NaturalSortKey& b);
    friend bool operator<(const NaturalSortKey& a, const NaturalSortKey& b) { return compare(a, b) < 0; }
    friend bool operator==(const NaturalSortKey& a, const NaturalSortKey& b) { return a.pieces == b.pieces; }
};

// The key of the path's final component, case-folded.
NaturalSortKey natural_sort_key(const QString& path);

// All audio files at any depth below `folder`, resolved, without repeats, in natural order of
// their names (ties by the whole case-folded path). Empty for an empty text, a path that is no
// folder, or a walk that an operating-system error ends.
QStringList sequence_files(const QString& folder);

// The file a scheduled clip plays at an occurrence, without changing the clip. `event_key`
// names the occurrence; `offset` counts earlier occurrences already previewed in one plan.
std::optional<QString> preview_scheduled_file(const ScheduledClip& clip, const QString& event_key = {},
                                              int offset = 0);
// The file the clip plays now; the choice is recorded in the clip.
std::optional<QString> take_next_scheduled_file(ScheduledClip& clip, const QString& event_key = {});
// Records a file chosen elsewhere: moves a "sequence" clip past it, or remembers it as the last
// file of a "random" clip. A file outside the folder's listing changes nothing.
void consume_scheduled_file(ScheduledClip& clip, const QString& selected);

// The next `count` files of the folder cursor (fewer at the end when it does not cycle).
QStringList preview_sequence(const BroadcastSequence& config, int count);
// The cursor's next file, moving the cursor on; absent at the end of a non-cycling cursor.
std::optional<QString> take_next_sequence_file(BroadcastSequence& config);

// ---- Repeatable random choices ----------------------------------------------------------
//
// A Mersenne Twister seeded by the reference array initialisation with the 32-bit words of
// a non-negative integer (least significant word first), and an index drawn by rejection
// from the top bits of each output. The same seed and the same candidate list always give
// the same choice, in every run and on every machine.

// A generator seeded with the integer whose big-endian bytes are `bytes`.
std::mt19937 seeded_generator(const QByteArray& bytes);
// A generator seeded with a 64-bit integer.
std::mt19937 seeded_generator(std::uint64_t seed);
// The first 8 bytes of the SHA-256 digest of the text's UTF-8 bytes, big-endian.
std::uint64_t sha256_seed(const QString& text);
// An index below `count` (which must be positive).
std::size_t random_below(std::mt19937& generator, std::size_t count);

}  // namespace raravu_rarive
