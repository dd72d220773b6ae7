#pragma once

#include <QAudioBuffer>
#include <QAudioFormat>
#include <QByteArray>

#include <deque>
#include <mutex>
#include <optional>

namespace raravu_rarive {

// What the meters and the automatic gain read of the decoded audio that passed since they last
// asked: its levels as fractions of full scale (samples that are no number left out), and its
// newest frames, which the spectrum is measured from.
struct AudioLevels {
    double rms = 0.0;    // of every sample
    double peak = 0.0;   // of every sample, at most 1
    double left = 0.0;   // the peaks of the first two channels of every whole frame, at most 1;
    double right = 0.0;  // with one channel both are its peak
    QAudioBuffer newest;  // at most NEWEST_FRAMES frames
};

// Decoded audio measured piece by piece where it passes, on the thread that plays it, and handed
// on as the levels of everything since the last take: measured on the GUI thread at each take,
// the audio was a tenth of what that thread did while the window showed the meters. Only the
// newest LONGEST_US of the pieces count, as the newest audio alone counted before. Safe to add
// to on one thread and take from on another.
class AudioLevelGathering {
public:
    static constexpr qsizetype NEWEST_FRAMES = 512;
    static constexpr qint64 LONGEST_US = 200'000;

    // What comes from now on has `format` (one of QAudioFormat's sample formats, interleaved);
    // what was gathered before is dropped when the format differs.
    void set_format(const QAudioFormat& format);
    // Whole elements of the format; nothing is gathered before a format is set, or of one that
    // cannot be measured.
    void add(const char* data, qsizetype size);
    // The levels of what was added since the last take; none when nothing was.
    std::optional<AudioLevels> take();
    void clear();

private:
    // The sums of one piece, which add up into the levels of several.
    struct Piece {
        qint64 frames = 0;
        double square_sum = 0.0;
        qint64 finite = 0;  // samples that are numbers
        double peak = 0.0;
        double left = 0.0;
        double right = 0.0;
    };
    Piece measure(const char* data, qsizetype size) const;
    void keep_newest(const char* data, qsizetype size);

    std::mutex lock_;
    QAudioFormat format_;
    std::deque<Piece> pieces_;
    qint64 frames_ = 0;  // in pieces_
    QByteArray newest_;
};

}  // namespace raravu_rarive
