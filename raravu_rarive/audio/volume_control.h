#pragma once

#include "raravu_rarive/settings/mixer.h"
#include "raravu_rarive/core/models.h"
#include "raravu_rarive/audio/volume_math.h"
#include "raravu_rarive/platform/audio_levels.h"

#include <QList>
#include <QObject>

#include <functional>
#include <vector>

namespace raravu_rarive {

class Clock;
class MediaDeck;

// The one owner of a player's output volume: manual volume or automatic levelling, the
// playback engine's external and transition gains, the mixer's bus gain and the smoothed
// gain of the bus and master processors. It reads the levels of the player's decoded audio,
// which the deck measures, for the automatic gain and the processors, and reports post-fader
// levels for the meters.
class AutomaticVolumeLeveler : public QObject {
    Q_OBJECT
public:
    // Sets the volume of `deck` and reads the levels it hands on (none: nothing is set or
    // read); `config` is the live audio settings record, read afresh at every use.
    AutomaticVolumeLeveler(MediaDeck* deck, const AudioConfig& config, std::function<int()> manual_volume,
                           QObject* parent = nullptr);

    void reset();
    // Moves to another deck (none: detach), so that volume and measurement follow the deck that
    // is on the air across a crossfade.
    void set_deck(MediaDeck* deck);
    MediaDeck* deck() const { return deck_; }
    // Whether anyone sees the meters that its levels feed. Unseen levels are not reported, and
    // the audio is measured only while the levels count on the air (the automatic gain, a
    // dynamics processor that reads them); otherwise the deck is not asked for it at all.
    void set_watched(bool watched);
    void set_external_gain(double gain);
    // The records are held, not copied: later changes inside them count at the next refresh.
    // None installs a default (neutral) processor.
    void set_mixer_profile(double gain, const MixerProcessorConfig* processor = nullptr,
                           const MixerProcessorConfig* master_processor = nullptr);
    void refresh();
    // True while a refresh with the same inputs changes nothing: no levels count on the air and
    // the processors' gain has come to rest. Whoever refreshes only to follow time may pause.
    bool settled() const;
    // The volume a take that starts afresh (after `reset`) has at the transition gain `gain`.
    double fresh_volume(double gain) const;
    static double _processor_gain(double rms, double peak, const MixerProcessorConfig& processor);

    // Monotonic seconds come from a steady clock counted from system start; tests put a
    // manual clock in its place.
    void use_clock(const Clock* clock) { clock_ = clock; }

    const AudioConfig& config;
    std::function<int()> manual_volume;
    AutomaticGainState state;
    double external_gain = 1.0;
    double transition_gain = 1.0;  // written by the playback engine, followed by refresh()
    double mixer_gain = 1.0;
    const MixerProcessorConfig* processor;
    const MixerProcessorConfig* master_processor;
    double last_rms = 0.0;
    double last_peak = 0.0;
    double dynamic_gain = 1.0;
    double _last_analysis_at = 0.0;
    double _last_spectrum_at = 0.0;

signals:
    void level_changed(double rms, double peak);
    void stereo_changed(double left, double right);
    void spectrum_changed(const QList<double>& levels);

private:
    // The manual or automatic volume, with the mixer's gain.
    double chosen_volume(double automatic_gain) const;
    // The gain of the bus and master processors at the last levels read.
    double target_dynamic_gain() const;
    void _audio_measured(const AudioLevels& levels);
    double monotonic_seconds() const;
    double output_volume() const;
    bool levels_count_on_air() const;
    // Receives the deck's levels exactly while its audio is to be measured.
    void follow_audio();

    const MixerProcessorConfig default_processor_;
    const MixerProcessorConfig default_master_processor_;
    const Clock* clock_ = nullptr;
    MediaDeck* deck_ = nullptr;
    bool watched_ = true;
    bool listening_ = false;
};

// The Qt name of a sample format ("UInt8", "Int16", "Int32", "Float", "Unknown").
QString sample_format_name(int sample_format);

}  // namespace raravu_rarive
