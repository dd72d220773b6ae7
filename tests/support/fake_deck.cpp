/*
 * Keeps a player's state in plain fields and turns the test's calls into the signals a player
 * would emit. Playback state and media status go through set_state and set_status, which emit just
 * on a change, while position signals are emitted directly. Control calls are logged in `calls`,
 * and a start told by play_at waits in `due_ns` until start_as_due begins it or another control
 * call clears it. Probe answers are given at once or kept back for the test to release.
 */
#include "support/fake_deck.h"

#include "raravu_rarive/audio/media_metadata.h"

namespace raravu_rarive {

FakeDeck::FakeDeck(QObject* parent) : MediaDeck(parent) {}

void FakeDeck::hand_on_audio(const QAudioBuffer& audio) {
    AudioLevelGathering gathering;
    gathering.set_format(audio.format());
    gathering.add(audio.constData<char>(), audio.byteCount());
    if (const std::optional<AudioLevels> levels = gathering.take()) emit audio_measured(*levels);
}

void FakeDeck::set_source(const QUrl& url) {
    due_ns.reset();
    ++sources_set;
    calls << QStringLiteral("source %1").arg(url.toLocalFile());
    // Emitted before the fields below change, so a slot run directly from this signal still reads
    // the old source, position and duration.
    set_state(QMediaPlayer::StoppedState);
    // Like the real deck, nothing about the old media is reported while the source changes.
    source_ = url;
    position_ = 0;
    duration_ = 0;
    // A second load while the status is already LoadingMedia emits no status signal, as set_status
    // drops repeats.
    set_status(url.isEmpty() ? QMediaPlayer::NoMedia : QMediaPlayer::LoadingMedia);
}

void FakeDeck::play() {
    calls << QStringLiteral("play");
    due_ns.reset();
    if (!source_.isEmpty()) set_state(QMediaPlayer::PlayingState);
}

void FakeDeck::play_at(std::int64_t due) {
    calls << QStringLiteral("play at");
    // Without a source, or while already playing, the call is logged but no start becomes due. A
    // later call replaces an earlier due time.
    if (!source_.isEmpty() && state_ != QMediaPlayer::PlayingState) due_ns = due;
}

void FakeDeck::start_as_due() {
    if (!due_ns) return;
    due_ns.reset();
    set_state(QMediaPlayer::PlayingState);
}

void FakeDeck::pause() {
    calls << QStringLiteral("pause");
    due_ns.reset();
    if (!source_.isEmpty()) set_state(QMediaPlayer::PausedState);
}

void FakeDeck::stop() {
    calls << QStringLiteral("stop");
    due_ns.reset();
    set_state(QMediaPlayer::StoppedState);
    if (position_ != 0) {
        position_ = 0;
        emit position_changed(0);
    }
}

void FakeDeck::set_position(qint64 position_ms) {
    calls << QStringLiteral("seek %1").arg(position_ms);
    due_ns.reset();
    // The request is kept as it came while the position is clamped at zero: a seek to -500 records
    // -500 here and reports 0. There is no clamp to the duration.
    seeks.push_back(position_ms);
    position_ = std::max<qint64>(0, position_ms);
    emit position_changed(position_);
    // Leaving the end makes the media usable again, but the playback state stays stopped until a
    // play.
    if (status_ == QMediaPlayer::EndOfMedia) set_status(QMediaPlayer::BufferedMedia);
}

void FakeDeck::finish_loading(qint64 duration_ms, QMediaPlayer::MediaStatus status) {
    duration_ = duration_ms;
    emit duration_changed(duration_ms);
    set_status(status);
}

void FakeDeck::advance(qint64 position_ms) {
    position_ = position_ms;
    emit position_changed(position_ms);
}

void FakeDeck::reach_end() {
    position_ = duration_;
    set_state(QMediaPlayer::StoppedState);
    set_status(QMediaPlayer::EndOfMedia);
}

void FakeDeck::fail(const QString& text) {
    set_status(QMediaPlayer::InvalidMedia);
    emit error_occurred(QMediaPlayer::FormatError, text);
}

void FakeDeck::lose_output(const QString& text) {
    // Taken before the fields are cleared, since output_lost has to report where playback was and
    // whether it ran.
    const qint64 place = position_;
    const bool playing = state_ == QMediaPlayer::PlayingState;
    due_ns.reset();
    source_ = QUrl();
    position_ = 0;
    duration_ = 0;
    set_state(QMediaPlayer::StoppedState);
    set_status(QMediaPlayer::NoMedia);
    emit output_lost(text, place, playing);
}

void FakeDeck::probe_decoding(const QString& path, QObject*, std::function<void(bool damaged)> done) {
    probes << path;
    // Judged when asked, not when answered, so changing the file before answer_probes does not
    // change the answer.
    const bool damaged = !read_wave_frames(path);
    if (probe_later) {
        decoding_answers_.push_back([done = std::move(done), damaged] { done(damaged); });
    } else {
        done(damaged);
    }
}

void FakeDeck::answer_probes() {
    std::vector<std::function<void()>> answers;
    // Swapped out first, because an answer may probe again: its new entry goes into the member,
    // not into the vector being walked, and waits for the next call.
    answers.swap(decoding_answers_);
    for (const auto& answer : answers) answer();
}

void FakeDeck::probe_output(QObject*, std::function<void(bool answers)> done) {
    if (answer_later) {
        output_questions.push_back(std::move(done));
    } else {
        done(output_answers);
    }
}

void FakeDeck::set_state(QMediaPlayer::PlaybackState state) {
    if (state == state_) return;
    state_ = state;
    emit playback_state_changed(state);
}

void FakeDeck::set_status(QMediaPlayer::MediaStatus status) {
    if (status == status_) return;
    status_ = status;
    emit media_status_changed(status);
}

DeckFactory FakeDeckFactory::factory() {
    // The function keeps a pointer to this factory, which must outlive it. The decks belong to
    // their parent; `decks` only points to them.
    return [this](QObject* parent) -> MediaDeck* {
        auto* deck = new FakeDeck(parent);
        decks.push_back(deck);
        return deck;
    };
}

}  // namespace raravu_rarive
