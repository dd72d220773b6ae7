#pragma once

#include <QString>

#include <memory>

namespace raravu_rarive {

// Virtual-key codes of the multimedia keys the command rules can press.
inline constexpr int KEY_MEDIA_PLAY_PAUSE = 179;
inline constexpr int KEY_MEDIA_STOP = 178;
inline constexpr int KEY_MEDIA_NEXT = 176;
inline constexpr int KEY_MEDIA_PREVIOUS = 177;
inline constexpr int KEY_VOLUME_MUTE = 173;

// One press and release of a multimedia key, delivered to whatever handles such keys. Like a
// key on a keyboard it has no result: nothing is reported and nothing is waited for.
class MediaKeys {
public:
    virtual ~MediaKeys() = default;
    virtual void press(int key) = 0;
};

// The keys as MPRIS requests (PlayPause, Stop, Next, Previous) to every media player on the
// session bus, and the mute key as a mute toggle of the default output device through `pactl`
// at the given absolute path. Nothing here blocks the caller.
std::unique_ptr<MediaKeys> make_mpris_media_keys(const QString& pactl);

}  // namespace raravu_rarive
