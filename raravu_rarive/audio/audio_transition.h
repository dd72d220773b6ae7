#pragma once

#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

class QTimer;

namespace raravu_rarive {

struct AudioConfig;
class AutomaticVolumeLeveler;
class Clock;
class MediaDeck;

// Seconds of the players' common clock: the engine measures fades, grace periods and stalls
// on it.
double clock_seconds(const Clock& clock);

// Fades every take of a deck in and out linearly through the leveler's transition gain,
// and fades towards a deadline when the on-air window closes. It never sets a volume itself.
class TrackEnvelope : public QObject {
    Q_OBJECT
public:
    TrackEnvelope(MediaDeck* player, AutomaticVolumeLeveler* leveler, AudioConfig& config, const Clock& clock,
                  QObject* parent = nullptr);

    // Requests a complete fade-out `seconds` from now; a request within half a second of the
    // stored deadline leaves it in place.
    void fade_before(double seconds);
    // True once a requested fade-out has come to its end: the deck sounds no more.
    bool faded_out() const;
    void tick();
    // The take on the deck it follows began to sound at `at` (a track that started by itself):
    // its fade-in stands where that puts it, at once.
    void take_began(double at);
    // The length of each fade of a track of `duration` (0: unknown) of which the programme
    // plays `take_ms`, and the gain the fade-in of a whole track has `into_ms` after it began.
    qint64 fade_length(qint64 duration, std::optional<qint64> take_ms = std::nullopt) const;
    double fade_in_gain(qint64 into_ms, qint64 duration) const;
    // Puts the envelope on `deck` (a preloaded deck going on air). A tick of a deck that does
    // not play changes nothing, so the timer rests from such a tick until the deck plays
    // again: an idle program does not wake forty times a second for it.
    void follow(MediaDeck* deck);
    // Between its fades the envelope ticks rarely; this brings it back to a fade's step, as
    // whoever sets `deadline` directly must.
    void wake();

    // Asked as a take begins: how much of its file the programme plays when that is less than
    // the whole (a separator cut to the time before an event). Such a take fades over a short
    // fade of its own and is silent from its planned end: under the configured fade it was
    // hardly heard.
    std::function<std::optional<qint64>()> planned_take;
    MediaDeck* player;
    AutomaticVolumeLeveler* leveler;
    AudioConfig& config;
    QTimer* timer;
    std::optional<double> deadline;
    std::optional<QUrl> last_source;
    qint64 last_position = 0;
    double learnt_at = 0.0;  // when last_position was reported or asked
    double started_at;

private:
    // Takes a report or an answer of where the deck stands: a new source, or a jump back of
    // more than 1.5 s, starts a new take.
    void learn(qint64 position);
    // Where the deck stands: carried on the clock from the last report while the end is far,
    // asked of the deck as the fade-out draws near.
    qint64 place(qint64 duration, qint64 fade);
    // The next tick comes `ms` from now (at least a fade's step, at most a second later).
    void rest(qint64 ms);

    const Clock& clock_;
    std::optional<qint64> take_ms_;  // the planned part of a take cut short
    QMetaObject::Connection playing_;
    QMetaObject::Connection reports_;
};

}  // namespace raravu_rarive
