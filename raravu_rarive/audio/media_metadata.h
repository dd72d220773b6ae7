#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace raravu_rarive {

// How much one measurement may read of a file and how long it may take. The readers scan a
// file for frames they cannot find: a 1 GB file of zeros behind an MP3 frame header took two
// minutes to scan, on whichever thread asked (the GUI thread plans every event's clip).
struct MeasureBound {
    std::int64_t max_bytes = 16 * 1024 * 1024;
    std::int64_t max_ms = 2000;
};

// The playing time of an audio file in whole milliseconds, 0 when it cannot be known
// (missing, unreadable, damaged, of no measurable length, or not measurable within the default
// bound). Never fails; safe on several threads at once. A length is never one the file's bytes
// cannot hold: a WAV counts the frames it holds, a cut MP3 the share of its frames there, and
// any other file whose header claims more than its bytes carry at its format's least bit rate,
// or no audio at all while audio follows it, is decoded to its end for its length (on the GUI
// thread only as long as a short file takes; a longer one has its length once decoded, for the
// next caller, and its path goes to the listener below).
std::int64_t audio_duration_ms(const QString& path);

// The files measured since the last call whose header claimed more than their bytes hold,
// each once in a run, so that the operator hears of each once.
QStringList take_refused_headers();

// The same within `bound`. A file that runs past its bound has no length, and a file that
// ran past the bytes of a bound no smaller than this one is not read again until it changes
// (one that ran past the time, not for a while): callers ask for the same files again and
// again, and each would wait for the same answer.
std::int64_t audio_duration_within(const QString& path, const MeasureBound& bound);

// Calls `landed` on the decoding thread with the path of each file whose length decoding has
// just found after a caller stopped waiting for it: what that caller planned had no length for
// it. Called with the listener's lock held, so that an empty one set from another thread ends
// the calls; one listener at a time, empty to stop.
void on_decoded_length(std::function<void(const QString& path)> landed);

// Tests only: `hold` runs on the decoding thread before each decoding with the file's path, and
// may keep it waiting as a long file would. Empty to stop.
void hold_decoding_for_tests(std::function<void(const QString& path)> hold);

// One entry for every path of `files`: the cached value when it is a positive whole number,
// otherwise what `measure` gives (a fresh measurement by default). `cache` is only read.
std::map<QString, std::int64_t> refresh_durations(
    const QStringList& files, const std::map<QString, std::int64_t>& cache,
    const std::function<std::int64_t(const QString& path)>& measure = audio_duration_ms);

// Frame rate and frame count from a RIFF/WAVE header; none when the header is rejected
// (not RIFF/WAVE, no "fmt " before "data", not PCM, cut short) or cannot be read within the
// default bound. `frames` is what the header declares, `frames_held` what the file's bytes
// after it hold, `frames_present` the smaller of the two: a header may claim gigabytes a short
// file never had, or none where a recording that broke off left its audio.
struct WaveFrames {
    std::uint32_t frame_rate = 0;
    std::uint64_t frames = 0;
    std::uint64_t frames_present = 0;
    std::uint64_t frames_held = 0;
};
std::optional<WaveFrames> read_wave_frames(const QString& path);

// Playing time of an ADTS AAC stream (a raw ".aac" file, which carries no length of its
// own): the samples of its frames, counted from the frame headers as a decoder meets them,
// up to the first frame that is cut short or damaged. None when the file holds no frame, or
// when its frames cannot be counted within the default bound.
std::optional<std::int64_t> read_adts_duration_ms(const QString& path);

// Seconds to whole milliseconds, an exact half going to the even neighbour.
std::int64_t seconds_to_ms(double seconds);

}  // namespace raravu_rarive
