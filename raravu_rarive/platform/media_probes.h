#pragma once

#include <QString>

#include <functional>

class QObject;

namespace raravu_rarive {

// Decodes `path` on a decoder of its own, apart from any playback and from the sound output,
// and calls `done` from the event loop with true when it cannot be decoded to its end; a probe
// that has not failed within its time limit counts as decodable. `owner` holds the decoder;
// `context` ends the wait.
void probe_file_decoding(QObject* owner, const QString& path, QObject* context, std::function<void(bool damaged)> done);

// Asks the sound server whether it answers now (`pactl info`), and calls `done` from the event
// loop with the answer, not once `context` is gone.
void probe_sound_server(QObject* owner, QObject* context, std::function<void(bool answers)> done);

}  // namespace raravu_rarive
