#pragma once

#include "raravu_rarive/core/clock.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>

namespace raravu_rarive {

// The one identity under which rejected, quarantined and filler files are compared: the
// resolved absolute path (the unresolved absolute path when resolving fails), fully
// case-folded. Never fails.
QString normalized_audio_path(const QString& path);

// Moves a rejected file into `root`/<local date "%Y-%m-%d">/ under its own name, or under
// "<stem>-<n><suffix>" (n = 2, 3, ...) when the name is taken; returns the new location.
// None when `source` is no existing regular file, and none for a relative `source`: a path
// that depends on the working directory is never moved away, and none for a file tried once
// before in this run. The move never replaces an existing file, and a file that cannot be
// removed from its folder is not copied. File-system failures reach the caller as OSError.
std::optional<QString> quarantine_audio_file(const QString& source, const QString& root,
                                             const Clock& clock = system_clock());

// The filler for a gap of `gap_ms` (at least 5000): the longest existing, not rejected
// candidate of 1000 ms up to gap + 5000 ms; ties go to the greater path text in code-point
// order. None when nothing qualifies.
std::optional<QString> choose_compensation(const QStringList& candidates,
                                           const std::map<QString, std::int64_t>& durations_ms,
                                           std::int64_t gap_ms, const QStringList& rejected = {});

// True when a player's failure on `path` may be the file's own, to be confirmed by a decoding
// probe: `path` is absolute and names an existing regular file with a supported audio suffix
// that this process can read. A file it may not read is not damaged (the failure is the
// permission's), and neither is one that has gone; such files are skipped, never set aside.
bool damage_can_be_confirmed(const QString& path);

// True when a file rejected as damaged may be set aside: damage_can_be_confirmed holds and the
// metadata reader cannot measure the file either. The players reject a file as damaged only
// once their decoding probe failed on it too, so a file is moved only when both agree.
bool decoding_failure_confirmed(const QString& path);

}  // namespace raravu_rarive
