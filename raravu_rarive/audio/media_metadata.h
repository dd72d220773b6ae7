#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>

namespace raravu_rarive {

// The playing time of an audio file in whole milliseconds, 0 when it cannot be known
// (missing, unreadable, damaged, of no measurable length). Never fails; safe on several
// threads at once.
std::int64_t audio_duration_ms(const QString& path);

// One entry for every path of `files`: the cached value when it is a positive whole number,
// otherwise a fresh measurement. `cache` is only read.
std::map<QString, std::int64_t> refresh_durations(const QStringList& files,
                                                  const std::map<QString, std::int64_t>& cache);

// Frame rate and frame count from a RIFF/WAVE header; none when the header is rejected
// (not RIFF/WAVE, no "fmt " before "data", not PCM, cut short) or cannot be read.
struct WaveFrames {
    std::uint32_t frame_rate = 0;
    std::uint64_t frames = 0;
};
std::optional<WaveFrames> read_wave_frames(const QString& path);

// Playing time of an ADTS AAC stream (a raw ".aac" file, which carries no length of its
// own): the samples of its frames, counted from the frame headers as a decoder meets them,
// up to the first frame that is cut short or damaged. None when the file holds no frame.
std::optional<std::int64_t> read_adts_duration_ms(const QString& path);

// Seconds to whole milliseconds, an exact half going to the even neighbour.
std::int64_t seconds_to_ms(double seconds);

}  // namespace raravu_rarive
