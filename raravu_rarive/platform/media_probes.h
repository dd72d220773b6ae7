#pragma once

#include <QString>

#include <functional>

class QObject;

namespace raravu_rarive {

// Whether a file may be handed to a decoder, which opens it on the thread that asks for its
// load: a FIFO put in a file's place, a device, or a file on a mount that no longer answers
// held that thread (the GUI thread) in `open` until someone else opened the other end.
enum class OpenCheck {
    READY,       // a regular file now, or gone (the decoder reports that as before)
    NOT_A_FILE,  // a FIFO, socket, device or folder under the name
    UNANSWERED,  // its open or status did not return within the bound; it is not asked again
                 // while that open still hangs
};

// Looks at `path` off the calling thread (without blocking on a FIFO) and waits at most
// OPEN_CHECK_LIMIT_MS for the answer.
OpenCheck check_before_open(const QString& path);
constexpr int OPEN_CHECK_LIMIT_MS = 500;

// Decodes `path` on a decoder of its own, apart from any playback and from the sound output,
// and calls `done` from the event loop with true when it cannot be decoded to its end; a probe
// that has not failed within its time limit counts as decodable. `owner` holds the decoder;
// `context` ends the wait.
void probe_file_decoding(QObject* owner, const QString& path, QObject* context, std::function<void(bool damaged)> done);

// Asks the sound server whether it answers now (`pactl info`), and calls `done` from the event
// loop with the answer, not once `context` is gone.
void probe_sound_server(QObject* owner, QObject* context, std::function<void(bool answers)> done);

}  // namespace raravu_rarive
