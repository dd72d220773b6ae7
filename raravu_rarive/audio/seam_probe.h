#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace raravu_rarive {

// Where the sound of a file stops being heard, for the seams without overlap. The player
// plays an MP3's or an ADTS AAC stream's encoder padding as part of it, and its length of such
// a file is an estimate (an MP3 of variable bit rate: one frame long): a decoder of the probe's
// own measures, once per file, the last moment the sound is louder than -40 dBFS. Files of other
// formats end where the player says they do, and are not decoded.
class SeamProbe : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // True for the files whose end is measured.
    static bool measures(const QString& path);
    // Starts measuring `path` unless it is measured or being measured, or not of a measured
    // format. The decoder runs on its own threads; the GUI thread only looks at its buffers.
    void measure(const QString& path);
    // Milliseconds into `path` at which its sound stops being heard; none for a file not (yet)
    // measured or one that could not be decoded, which keeps the fixed seam lead.
    std::optional<qint64> audible_end_ms(const QString& path) const;

private:
    QHash<QString, std::optional<qint64>> measured_;
    QSet<QString> pending_;
};

}  // namespace raravu_rarive
