/*
 * Turns a chosen volume, several gains and measured audio levels into one output volume for a
 * deck. Measured levels arrive in _audio_measured, which stores them, feeds the automatic gain and
 * calls refresh; refresh multiplies the gains, moves the smoothed processor gain one step and
 * writes the result to the deck. The setters end in the same refresh, so deck volume has a single
 * way out. follow_audio subscribes to the deck only while its levels are needed, and refresh calls
 * it because the volume mode and processor records can change from outside.
 */
#include "raravu_rarive/audio/volume_control.h"

#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/platform/media_deck.h"

#include <QAudioFormat>
#include <QMetaMethod>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace raravu_rarive {

namespace {

// The bound as the first operand, so a not-a-number yields the bound.
double clamp_level(double low, double high, double value) { return std::max(low, std::min(high, value)); }

// A change of less than a twentieth of a decibel is not heard; skipping it keeps the
// recomputation 20 times a second and at every fade step from flooding the sound server. The
// step is measured in decibels, not in linear volume, so that quiet buses follow their faders
// and fades as loud ones do, and going to or from silence is always a change.
constexpr double SMALLEST_HEARD_STEP_DB = 0.05;

bool heard_apart(double present, double wanted) {
    if (present == wanted) return false;
    // Silence has no decibel value: this returns before a division by zero or a logarithm of zero.
    if (present <= 0.0 || wanted <= 0.0) return true;
    // 0.05 dB is a ratio of about 1.0058, so from 0.5 the volume must reach about 0.5029 or fall
    // to about 0.4971 to count as a change.
    return std::abs(20.0 * std::log10(wanted / present)) >= SMALLEST_HEARD_STEP_DB;
}

}  // namespace

QString sample_format_name(int sample_format) {
    switch (QAudioFormat::SampleFormat(sample_format)) {
    case QAudioFormat::UInt8: return QStringLiteral("UInt8");
    case QAudioFormat::Int16: return QStringLiteral("Int16");
    case QAudioFormat::Int32: return QStringLiteral("Int32");
    case QAudioFormat::Float: return QStringLiteral("Float");
    default: return QStringLiteral("Unknown");
    }
}

AutomaticVolumeLeveler::AutomaticVolumeLeveler(MediaDeck* deck, const AudioConfig& config_,
                                               std::function<int()> manual_volume_, QObject* parent)
    : QObject(parent),
      config(config_),
      manual_volume(std::move(manual_volume_)),
      processor(&default_processor_),
      master_processor(&default_master_processor_) {
    // set_deck already reads both processor records through follow_audio, so the pointers must be
    // set before it runs.
    set_deck(deck);
    refresh();
}

void AutomaticVolumeLeveler::set_deck(MediaDeck* deck) {
    if (deck_ && listening_) {
        disconnect(deck_, &MediaDeck::audio_measured, this, &AutomaticVolumeLeveler::_audio_measured);
        deck_->set_audio_wanted(false);
    }
    // Cleared before follow_audio runs, which would otherwise find its state unchanged and never
    // connect to the new deck. The volume is not written here: the new deck gets it at the next
    // refresh.
    listening_ = false;
    deck_ = deck;
    if (deck_) deck_->set_audio_wanted(false);
    follow_audio();
}

void AutomaticVolumeLeveler::set_watched(bool watched) {
    watched_ = watched;
    follow_audio();
}

bool AutomaticVolumeLeveler::levels_count_on_air() const {
    const auto reads_levels = [](const MixerProcessorConfig& p) { return p.compressor_enabled || p.limiter_enabled; };
    return config.volume_mode == QLatin1String("automatic") || reads_levels(*processor) || reads_levels(*master_processor);
}

void AutomaticVolumeLeveler::follow_audio() {
    const bool wanted = deck_ && (watched_ || levels_count_on_air());
    // listening_ is true only while a deck is set, so beyond this return deck_ is not null.
    if (wanted == listening_) return;
    listening_ = wanted;
    if (wanted) {
        connect(deck_, &MediaDeck::audio_measured, this, &AutomaticVolumeLeveler::_audio_measured);
    } else {
        disconnect(deck_, &MediaDeck::audio_measured, this, &AutomaticVolumeLeveler::_audio_measured);
    }
    deck_->set_audio_wanted(wanted);
}

void AutomaticVolumeLeveler::reset() {
    state.reset();
    dynamic_gain = 1.0;
    refresh();
}

void AutomaticVolumeLeveler::set_external_gain(double gain) {
    external_gain = clamp_level(0.0, 1.0, gain);
    refresh();
}

void AutomaticVolumeLeveler::set_mixer_profile(double gain, const MixerProcessorConfig* processor_,
                                               const MixerProcessorConfig* master_processor_) {
    mixer_gain = clamp_level(0.0, 1.0, gain);
    // The caller keeps a record alive until another profile replaces it, since each refresh reads
    // through these pointers.
    processor = processor_ ? processor_ : &default_processor_;
    master_processor = master_processor_ ? master_processor_ : &default_master_processor_;
    refresh();
}

double AutomaticVolumeLeveler::_processor_gain(double rms, double peak, const MixerProcessorConfig& p) {
    return dynamic_processor_gain(rms, peak, p.compressor_enabled, p.threshold_db, p.ratio, p.makeup_db,
                                  p.limiter_enabled, p.ceiling_db);
}

double AutomaticVolumeLeveler::chosen_volume(double automatic_gain) const {
    double volume;
    if (config.volume_mode == QLatin1String("automatic")) {
        volume = automatic_output_volume(config.automatic_volume_target, automatic_gain, external_gain);
    } else {
        // Without a callback the manual volume is 0, hence silence. At 80 percent, an external
        // gain of 0.5 and a mixer gain of 0.5, the result is 0.2.
        const int percent = std::max(0, std::min(100, manual_volume ? manual_volume() : 0));
        volume = percent / 100.0 * external_gain;
    }
    return volume * mixer_gain;
}

// Leaves out the learned automatic gain and the processors' gain, and does not touch the deck.
double AutomaticVolumeLeveler::fresh_volume(double gain) const { return clamp_level(0.0, 1.0, chosen_volume(1.0) * gain); }

void AutomaticVolumeLeveler::refresh() {
    double volume = chosen_volume(state.initialized ? state.gain : 1.0) * transition_gain;

    const double target_dynamic_gain = this->target_dynamic_gain();
    const bool limiter_active = processor->limiter_enabled || master_processor->limiter_enabled;
    // A limiter must catch a louder passage at once; otherwise falling is quick, rising slow.
    double smoothing = 0.08;
    if (target_dynamic_gain < dynamic_gain) smoothing = limiter_active ? 1.0 : 0.65;
    // The step is taken per refresh, not per unit of time. From 1.0 towards 0.5 it lands on 0.675,
    // or on 0.5 with a limiter; from 0.5 towards 1.0 it reaches only 0.54.
    dynamic_gain = dynamic_gain + (target_dynamic_gain - dynamic_gain) * smoothing;

    volume = clamp_level(0.0, 1.0, volume * dynamic_gain);
    // Compared with the volume the deck has, not the last one computed, so the small steps of a
    // slow fade add up until one is written.
    if (deck_ && heard_apart(output_volume(), volume)) deck_->set_volume(volume);
    // Every change of the volume mode and of the processors refreshes.
    follow_audio();
}

double AutomaticVolumeLeveler::target_dynamic_gain() const {
    const double bus_gain = _processor_gain(last_rms, last_peak, *processor);
    // The master processor sees the levels as the bus left them: an RMS of 0.4 with a bus gain of
    // 0.5 reaches it as 0.2.
    return bus_gain * _processor_gain(last_rms * bus_gain, last_peak * bus_gain, *master_processor);
}

bool AutomaticVolumeLeveler::settled() const {
    // The smoothing comes to its target only within a rounding step.
    return !levels_count_on_air() && std::fabs(dynamic_gain - target_dynamic_gain()) <= 1e-9;
}

double AutomaticVolumeLeveler::monotonic_seconds() const {
    if (clock_) return double(clock_->instant_us()) / 1e6;
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double AutomaticVolumeLeveler::output_volume() const { return deck_ ? deck_->volume() : 0.0; }

void AutomaticVolumeLeveler::_audio_measured(const AudioLevels& levels) {
    const double now = monotonic_seconds();
    // Levels that come within 50 ms of the last ones taken are dropped, not merged.
    if (now - _last_analysis_at < 0.05) return;
    _last_analysis_at = now;
    last_rms = levels.rms;
    last_peak = levels.peak;
    // Updated before refresh, so that the new gain already counts in the volume written now.
    if (config.volume_mode == QLatin1String("automatic")) state.update(last_rms);
    refresh();
    if (!watched_) return;
    // Read after refresh, so the meters show the levels at the volume just set: an RMS of 0.5 at
    // volume 0.4 is reported as 0.2.
    const double volume = output_volume();
    emit level_changed(std::min(1.0, last_rms * volume), std::min(1.0, last_peak * volume));
    emit stereo_changed(std::min(1.0, levels.left * volume), std::min(1.0, levels.right * volume));
    // No part of the window shows a spectrum: bands that nobody receives are not measured.
    static const QMetaMethod spectrum_signal = QMetaMethod::fromSignal(&AutomaticVolumeLeveler::spectrum_changed);
    if (!isSignalConnected(spectrum_signal)) return;
    if (now - _last_spectrum_at < 0.2) return;
    _last_spectrum_at = now;
    const QAudioBuffer& newest = levels.newest;
    const QAudioFormat audio_format = newest.format();
    QList<double> bands;
    for (double level : spectrum_levels(QByteArrayView(newest.constData<char>(), newest.byteCount()),
                                        sample_format_name(int(audio_format.sampleFormat())), audio_format.sampleRate(),
                                        audio_format.channelCount()))
        bands.append(std::min(1.0, level * volume));
    emit spectrum_changed(bands);
}

}  // namespace raravu_rarive
