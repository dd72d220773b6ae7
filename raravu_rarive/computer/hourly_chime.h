#pragma once

#include "raravu_rarive/core/date_time.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace raravu_rarive {

// Writes a 22050 Hz mono 16-bit PCM tone of a sine at `frequency` with 12 ms linear ramps at
// both ends, replacing the file whole (0600, through a temporary file of a unique name).
// Creates no folder; an OSError when it cannot write.
void _write_tone(const QString& path, int duration_ms, double frequency);

// A folder of the operator's alone for the tones when the data folder takes none: one in the
// runtime folder of the session, else a new one of a unique name (0700) in the temporary
// folder. An OSError when neither can be made.
QString private_tone_folder();

// One of the chime's two sounds, loaded once and restarted on every cue.
class ChimeSound {
public:
    virtual ~ChimeSound() = default;
    virtual void set_volume(double level) = 0;  // 0.0 .. 1.0
    virtual void stop() = 0;
    virtual void play() = 0;
};

// Makes the sound of the WAV file at `path`; Qt objects it creates belong to `owner`.
using ChimeSoundFactory = std::function<std::unique_ptr<ChimeSound>(const QString& path, QObject* owner)>;

// The sound as a QSoundEffect, a child of `owner`.
std::unique_ptr<ChimeSound> make_sound_effect(const QString& path, QObject* owner);

// The hourly time signal: a short tone in each of the last five seconds of the hour, a long
// one on the hour. It runs beside the broadcast: nothing pauses it and it pauses nothing.
class HourlyChime : public QObject {
    Q_OBJECT
public:
    // Creates the folder (0700) and writes each of "hourly-short.wav" and "hourly-long.wav"
    // that does not hold exactly its tone (missing, empty, damaged, another user's or a link);
    // an OSError when that fails. The chime starts disabled at volume 45.
    explicit HourlyChime(const QString& folder, QObject* parent = nullptr,
                         const ChimeSoundFactory& sounds = make_sound_effect);
    ~HourlyChime() override;

    void set_enabled(bool value);
    // Clamped to 0..100; sets the level of both sounds.
    void set_volume(int volume);
    // Restart the sound from its beginning, whether or not the chime is enabled.
    void play_short();
    void play_long();
    // Plays the cue of this local wall-clock second at most once and returns it: "short",
    // "long", or "" when nothing was played.
    QString tick(const DateTime& now);

    std::unique_ptr<ChimeSound> short_effect;
    std::unique_ptr<ChimeSound> long_effect;
    bool enabled = false;

private:
    struct RepeatKey {
        QDate date;
        int hour = 0;
        int minute = 0;
        int second = 0;
        QString cue;
        bool operator==(const RepeatKey&) const = default;
    };
    std::optional<RepeatKey> _last_key;
};

}  // namespace raravu_rarive
