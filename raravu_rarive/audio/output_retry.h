#pragma once

#include <QObject>

#include <functional>

class QTimer;

namespace raravu_rarive {

class MediaDeck;

// A player's wait for its lost sound output. Without a server a player would play on in
// silence, so the server is asked first: every FIRST_DELAY_MS for QUICK_TRIES tries (a server
// that restarts answers within seconds, and the air is to be back within a second of its
// answer), then less and less often, never further apart than LONGEST_DELAY_MS. Each time the
// server answers, `resume` loads the media again; another try follows RESUMED_PATIENCE_MS later
// unless the player ends the wait meanwhile (its media moves again). A held wait (a paused
// player's) asks too, at the same pace, loading nothing: its first answer goes to
// `answered_while_held`, so that the player can say its output is back when it is, not minutes
// later as it plays again.
class OutputRetry : public QObject {
    Q_OBJECT
public:
    static constexpr int FIRST_DELAY_MS = 250;
    static constexpr int QUICK_TRIES = 40;
    static constexpr int LONGEST_DELAY_MS = 2000;
    // A stream made on a server that has just started may be heard only a second or two after
    // it began to play (the server's sink renders in long blocks until a stream asks for
    // less): loaded again a second after each answer, the media of every restart waited for
    // its second load, and the second stream began that wait anew.
    static constexpr int RESUMED_PATIENCE_MS = 5000;

    // `deck` names the deck that asks the server (a player's on-air deck may change).
    OutputRetry(std::function<MediaDeck*()> deck, std::function<void()> resume, QObject* parent);

    bool waiting() const { return waiting_; }
    // Waiting, but paused or stopped: nothing is loaded until `try_now`.
    bool held() const { return held_; }
    // The output was lost under media that played (a try is due soon) or that did not (the
    // wait is held until the player is to play).
    void lost(bool playing);
    // Asks the server now: the player is to play.
    void try_now();
    // Paused or stopped meanwhile: no more loads, and an answer on its way is dropped.
    void hold();
    // The media moves again, or is given up: the wait is over.
    void end();

    QTimer* timer;
    std::function<void()> answered_while_held;

    // The timer's try: asks the server, whose answer goes by what the player is to do then.
    void ask();

private:
    void ask_held_later();

    std::function<MediaDeck*()> deck_;
    std::function<void()> resume_;
    bool waiting_ = false;
    bool held_ = false;
    int delay_ms_ = FIRST_DELAY_MS;
    int tries_ = 0;  // answers had in this wait
    int attempt_ = 0;  // an answer that belongs to an older try is dropped
    bool asking_ = false;  // a question to the server is on its way
    bool held_answered_ = false;  // the server answered this held wait
};

}  // namespace raravu_rarive
