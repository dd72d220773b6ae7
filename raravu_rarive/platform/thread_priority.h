#pragma once

namespace raravu_rarive {

// On a machine busy with other work the threads that carry sound to the output must still get
// the processor in time: the air comes first, painting after. Where the system lets this process
// raise a thread's priority (a right to lower its nice value), these do; elsewhere they change
// nothing, and the threads run as any other.

// The calling thread: a deck's streaming thread, as it begins.
void favour_sound_thread();

// The threads of this process that carry sound outside the pipelines: the sound-server
// connection's main loop, which sends a stream's samples to the server, and GStreamer's clock
// thread, which starts the next track of a seam at its instant.
void favour_other_sound_threads();

}  // namespace raravu_rarive
