#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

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

// Runs `work`, which reads the medium that holds `path`, on a thread of its own and waits for
// it while it goes on: it is given up once `limit_ms` pass without its end or a call of the
// `alive` it is handed (a walk calls it at each entry, a reader at each read). False when given
// up, and at once, without running `work`, while earlier work on the same medium still hangs: a
// mount that no longer answers holds every thread that touches it, and each file of it would
// cost the caller the bound again. Work given up runs on to its end; what it captures must
// stay valid until then.
using Alive = std::function<void()>;
bool run_within_bound(const QString& path, const std::function<void(const Alive& alive)>& work,
                      int limit_ms = OPEN_CHECK_LIMIT_MS);

// True on the thread of the application object: the window's thread, which no file may hold.
bool on_gui_thread();

// Tests only: `hold` runs on the looking thread before each piece of bounded work with the
// file's encoded name, and may keep it waiting as a hung mount would. Empty to stop.
void hold_file_system_for_tests(std::function<void(const QByteArray& name)> hold);

// Decodes `path` on a decoder of its own, apart from any playback and from the sound output,
// and calls `done` from the event loop with true when it cannot be decoded to its end; a probe
// that has not failed within its time limit counts as decodable. `owner` holds the decoder;
// `context` ends the wait.
void probe_file_decoding(QObject* owner, const QString& path, QObject* context, std::function<void(bool damaged)> done);

// The playing time of `path` in whole milliseconds as a decoder finds it, its audio read to
// the end as fast as it decodes, apart from any playback and from the sound output; none when
// it cannot be decoded to its end within `limit_ms`. The decoder opens the file on the calling
// thread's behalf and may wait for it: never called on the GUI thread.
std::optional<std::int64_t> decoded_length_ms(const QString& path, int limit_ms);

// Asks the sound server whether it answers now (`pactl info`, on a thread of its own, given up
// as silent after a few seconds), and calls `done` from the event loop with the answer, not
// once `owner` or `context` is gone.
void probe_sound_server(QObject* owner, QObject* context, std::function<void(bool answers)> done);

}  // namespace raravu_rarive
