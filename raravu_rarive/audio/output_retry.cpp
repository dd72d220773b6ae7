#include "raravu_rarive/audio/output_retry.h"

#include "raravu_rarive/platform/media_deck.h"

#include <QTimer>

#include <algorithm>

namespace raravu_rarive {

OutputRetry::OutputRetry(std::function<MediaDeck*()> deck, std::function<void()> resume, QObject* parent)
    : QObject(parent), deck_(std::move(deck)), resume_(std::move(resume)) {
    timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &OutputRetry::try_now);
}

void OutputRetry::lost(bool playing) {
    if (!waiting_) {
        waiting_ = true;
        held_ = !playing;
        delay_ms_ = FIRST_DELAY_MS;
        tries_ = 0;
    } else if (playing) {
        held_ = false;  // refused again while it was to play
    }
    // Refused again: the patience given to a loaded stream is over.
    if (!held_ && (!timer->isActive() || timer->interval() > delay_ms_)) timer->start(delay_ms_);
}

void OutputRetry::try_now() {
    timer->stop();
    held_ = false;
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
}

void OutputRetry::end() {
    waiting_ = false;
    held_ = false;
    ++attempt_;
    asking_ = false;
    timer->stop();
}

}  // namespace raravu_rarive
