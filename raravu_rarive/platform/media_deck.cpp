#include "raravu_rarive/platform/media_deck.h"

namespace raravu_rarive {

bool is_output_failure(const QString& text) {
    // The texts of GStreamer's PulseAudio sink when its server dies, is gone or refuses it.
    static const char* const MARKERS[] = {"Connection terminated", "Connection refused", "Failed to connect",
                                          "Disconnected:", "pa_context", "pa_stream"};
    for (const char* marker : MARKERS) {
        if (text.contains(QLatin1String(marker))) return true;
    }
    return false;
}

}  // namespace raravu_rarive
