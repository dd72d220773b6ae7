#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QAudioBuffer;

namespace raravu_rarive {

// Where the sound of a file starts and stops being heard, for the seams without overlap.
// - The end: the player plays an MP3's or an ADTS AAC stream's encoder padding as part of it,
//   and its length of such a file is an estimate (an MP3 of variable bit rate: one frame long):
//   a decoder of the probe's own measures, once per file, the last moment the sound is louder
//   than -40 dBFS. Files of other formats end where the player says they do.
// - The start: the player plays the decoder's priming of an M4A (1024 samples of AAC, 21 ms at
//   48 kHz and 46 ms at 22.05 kHz) before its sound, so that the next track sounded that much
//   later than a WAV and left the seam no margin: the first moment its sound is heard is
//   measured from its first buffers, up to LONGEST_SILENT_START_MS.
// Files of other formats are not decoded.
class SeamProbe : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // True for the files whose end is measured.
    static bool measures(const QString& path);
    // True for the files whose start is measured.
    static bool measures_start(const QString& path);
    // Start measuring the end or the start of `path` unless it is measured or being measured,
    // or not of a format measured so. The decoder runs on its own threads; the GUI thread only
    // looks at its buffers.
    void measure(const QString& path);
    void measure_start(const QString& path);
    // Milliseconds into `path` at which its sound stops being heard; none for a file not (yet)
    // measured or one that could not be decoded, which keeps the fixed seam lead.
    std::optional<qint64> audible_end_ms(const QString& path) const;
    // Milliseconds into `path` at which its sound is first heard, at most
    // LONGEST_SILENT_START_MS; none as for the end.
    std::optional<qint64> audible_start_ms(const QString& path) const;

    // A quiet opening longer than a codec's priming belongs to the recording itself: the next
    // track never starts further ahead for it.
    static constexpr qint64 LONGEST_SILENT_START_MS = 50;

private:
    struct Measures {
        QHash<QString, std::optional<qint64>> measured;
        QSet<QString> pending;
    };
    // Reads one decoded buffer into the measure; true once it needs no more of the file.
    using Scan = std::function<bool(const QAudioBuffer& buffer, std::optional<qint64>& measure)>;
    void decode(const QString& path, Measures& into, Scan scan);

    Measures ends_;
    Measures starts_;
};

}  // namespace raravu_rarive
