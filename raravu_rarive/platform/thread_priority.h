#pragma once

namespace raravu_rarive {

// On a machine busy with other work the threads that carry sound to the output must still get
// the processor in time: the air comes first, painting after. Where the system lets this process
// raise a thread's priority (a right to lower its nice value), these do; elsewhere they change
// nothing, and the threads run as any other.

// The calling thread: a deck's streaming thread, as it begins.
void favour_sound_thread();

// The sound-server connection's own threads of this process (the client library's main loop,
// which sends the samples written to a stream to the server).
void favour_sound_server_threads();

}  // namespace raravu_rarive
