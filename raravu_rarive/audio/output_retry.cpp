#include "raravu_rarive/audio/output_retry.h"

#include "raravu_rarive/platform/media_deck.h"

#include <QTimer>

#include <algorithm>

namespace raravu_rarive {

OutputRetry::OutputRetry(std::function<MediaDeck*()> deck, std::function<void()> resume, QObject* parent)
    : QObject(parent), deck_(std::move(deck)), resume_(std::move(resume)) {
    timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &OutputRetry::ask);
}

void OutputRetry::lost(bool playing) {
    if (!waiting_) {
        waiting_ = true;
        held_ = !playing;
        delay_ms_ = FIRST_DELAY_MS;
        tries_ = 0;
        held_answered_ = false;
    } else if (playing) {
        held_ = false;  // refused again while it was to play
    }
    if (held_) return ask_held_later();
    // Refused again: the patience given to a loaded stream is over.
    if (!timer->isActive() || timer->interval() > delay_ms_) timer->start(delay_ms_);
}

void OutputRetry::try_now() {
    timer->stop();
    held_ = false;
    ask();
}

void OutputRetry::ask_held_later() {
    if (answered_while_held && !held_answered_) timer->start(delay_ms_);
}

// The answer goes by what the player is to do when it comes: a held wait loads nothing.
void OutputRetry::ask() {
    // A question on its way serves: asked anew at every start of a row (each synchronisation of
    // a rundown that takes the air starts one), the answer before was dropped each time.
    if (asking_) return;
    asking_ = true;
    const int attempt = ++attempt_;
    deck_()->probe_output(this, [this, attempt](bool answers) {
        if (attempt != attempt_) return;
        asking_ = false;
        if (!waiting_) return;
        if (++tries_ >= QUICK_TRIES) delay_ms_ = std::min(2 * delay_ms_, LONGEST_DELAY_MS);
        if (held_) {
            if (!answers) return ask_held_later();
            held_answered_ = true;
            return answered_while_held();
        }
        if (answers) resume_();
        // Tried again when the media has neither failed nor moved on by then.
        if (waiting_ && !held_ && !timer->isActive()) timer->start(answers ? RESUMED_PATIENCE_MS : delay_ms_);
    });
}

void OutputRetry::hold() {
    timer->stop();
    ++attempt_;
    asking_ = false;
    held_ = waiting_;
    if (held_) ask_held_later();
}

void OutputRetry::end() {
    waiting_ = false;
    held_ = false;
    ++attempt_;
    asking_ = false;
    timer->stop();
}

}  // namespace raravu_rarive
