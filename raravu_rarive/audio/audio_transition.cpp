#include "raravu_rarive/audio/audio_transition.h"

#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/core/models.h"
#include "raravu_rarive/platform/media_deck.h"
#include "raravu_rarive/audio/volume_control.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace raravu_rarive {

double clock_seconds(const Clock& clock) { return double(clock.instant_us()) / 1e6; }

namespace {

// How far before its fade-out the envelope asks the deck where it stands at every tick: the
// place carried from the last report runs at most a report's interval ahead.
constexpr qint64 ASK_BEFORE_FADE_MS = 1000;
// The longest fade of a take cut short by the programme.
constexpr qint64 CUT_FADE_MS = 500;
// The step of a fade, and the longest rest of an envelope that holds the gain at one: a length
// learnt late or a changed fade setting is followed within it.
constexpr int TICK_MS = 25;
constexpr qint64 LONGEST_REST_MS = 1000;
// A report this far from the place carried on the clock is a jump (a seek), not drift.
constexpr qint64 JUMP_MS = 500;

// Whether `source` is the source held. A deck hands out copies of the source it holds, which
// share its data: the same source is known without reading its parts, as each of the twenty
// reports a second did.
bool holds_source(std::optional<QUrl>& held, QUrl source) {
    return held && (held->data_ptr() == source.data_ptr() || *held == source);
}

// Where a take of a file of `duration` (0: unknown) ends when the programme plays `take_ms` of it.
qint64 take_end(qint64 duration, std::optional<qint64> take_ms) {
    return take_ms && (duration == 0 || *take_ms < duration) ? *take_ms : duration;
}

}  // namespace

TrackEnvelope::TrackEnvelope(MediaDeck* player_, AutomaticVolumeLeveler* leveler_, AudioConfig& config_,
                             const Clock& clock, QObject* parent)
    : QObject(parent), player(player_), leveler(leveler_), config(config_), timer(new QTimer(this)), clock_(clock) {
    timer->setInterval(TICK_MS);
    connect(timer, &QTimer::timeout, this, &TrackEnvelope::tick);
    timer->start();
    started_at = clock_seconds(clock_);
    follow(player_);
}

void TrackEnvelope::follow(MediaDeck* deck) {
    disconnect(playing_);
    disconnect(reports_);
    player = deck;
    wake();
    reports_ = connect(deck, &MediaDeck::position_changed, this, &TrackEnvelope::learn);
    playing_ = connect(deck, &MediaDeck::playback_state_changed, this, [this](QMediaPlayer::PlaybackState state) {
        if (state != QMediaPlayer::PlayingState) return;
        wake();
        if (!timer->isActive()) timer->start();
    });
    if (deck->playback_state() == QMediaPlayer::PlayingState && !timer->isActive()) timer->start();
}

void TrackEnvelope::tick() {
    if (player->playback_state() != QMediaPlayer::PlayingState) {
        timer->stop();
        timer->setInterval(TICK_MS);
        return;
    }
    if (!holds_source(last_source, player->source())) learn(player->position());
    const qint64 duration = player->duration();
    const qint64 fade = fade_length(duration, take_ms_);
    qint64 steady_ms = LONGEST_REST_MS;  // how long the gain stays where it is
    if (fade == 0) {
        leveler->transition_gain = 1.0;
    } else {
        const qint64 end = take_end(duration, take_ms_);
        const qint64 position = place(end, fade);
        double now = clock_seconds(clock_);
        double into = std::clamp((now - started_at) * 1000.0 / double(fade), 0.0, 1.0);
        double remaining = end != 0 ? double(end - position) : double(fade);
        if (deadline) remaining = std::min(remaining, std::max(0.0, (*deadline - now) * 1000.0));
        double out = std::clamp(remaining / double(fade), 0.0, 1.0);
        leveler->transition_gain = std::min(into, out);
        if (into < 1.0 || deadline) steady_ms = 0;
        // Until the place is asked of the deck before the fade-out.
        else if (end != 0) steady_ms = end - position - fade - ASK_BEFORE_FADE_MS;
    }
    leveler->refresh();
    // Between its fades a take's gain holds: the envelope rests instead of waking forty times a
    // second to set the same volume again. It fades at its full step again as a fade nears.
    rest(leveler->settled() ? steady_ms : 0);
}

void TrackEnvelope::rest(qint64 ms) {
    const int interval = int(std::clamp<qint64>(ms, TICK_MS, LONGEST_REST_MS));
    if (timer->interval() != interval) timer->setInterval(interval);
}

void TrackEnvelope::wake() {
    if (timer->interval() == TICK_MS) return;
    timer->setInterval(TICK_MS);
    if (player->playback_state() == QMediaPlayer::PlayingState) timer->start();
}

qint64 TrackEnvelope::fade_length(qint64 duration, std::optional<qint64> take_ms) const {
    qint64 fade = std::max(0, config.fade_ms);
    // A take cut short fades by its planned part, and briefly.
    const qint64 end = take_end(duration, take_ms);
    if (end != duration) fade = std::min(fade, CUT_FADE_MS);
    return end != 0 && fade != 0 ? std::min<qint64>(fade, std::max<qint64>(100, end / 3)) : fade;
}

double TrackEnvelope::fade_in_gain(qint64 into_ms, qint64 duration) const {
    const qint64 fade = fade_length(duration);
    return fade == 0 ? 1.0 : std::clamp(double(into_ms) / double(fade), 0.0, 1.0);
}

void TrackEnvelope::take_began(double at) {
    last_source = player->source();
    last_position = player->position();
    learnt_at = clock_seconds(clock_);
    started_at = at;
    deadline.reset();
    take_ms_ = planned_take ? planned_take() : std::nullopt;
    tick();
}

void TrackEnvelope::learn(qint64 position) {
    const QUrl source = player->source();
    const double now = clock_seconds(clock_);
    const qint64 carried = last_position + qint64((now - learnt_at) * 1000.0);
    if (!holds_source(last_source, source) || position < last_position - 1500) {
        last_source = source;
        started_at = now;
        deadline.reset();
        take_ms_ = planned_take ? planned_take() : std::nullopt;
        wake();
    } else if (std::abs(position - carried) > JUMP_MS) {
        wake();
    }
    last_position = position;
    learnt_at = now;
}

qint64 TrackEnvelope::place(qint64 duration, qint64 fade) {
    // Asking a pipeline walks its elements; forty times a second it was most of what a playing
    // deck cost the GUI thread. A take plays no faster than the clock, so the carried place is
    // never behind the true one, and far from the end both leave the gain alone.
    const qint64 carried = last_position + qint64((clock_seconds(clock_) - learnt_at) * 1000.0);
    if (duration == 0 || duration - carried > fade + ASK_BEFORE_FADE_MS) return carried;
    learn(player->position());
    return last_position;
}

void TrackEnvelope::fade_before(double seconds) {
    double target = clock_seconds(clock_) + std::max(0.0, seconds);
    if (!deadline || std::fabs(target - *deadline) > 0.5) deadline = target;
    wake();
}

bool TrackEnvelope::faded_out() const { return deadline && clock_seconds(clock_) >= *deadline; }

}  // namespace raravu_rarive
