#pragma once

// The operator's own files: folders 0700 and files 0600 whatever the umask, and no write that
// follows a link. Another user of the computer must not read the settings document (it holds
// the commands run around the Adhan), replace it, or have the program write through a link
// planted under one of its names into a file of the operator's or of root's.
//
// Every call here is safe on any thread. What is found out of place (a link or a foreign file
// under one of the program's names, a folder or file that others may write) is reported to the
// listener and replaced or made private where the program can.

#include <QString>

#include <cstddef>
#include <functional>
#include <string>

namespace raravu_rarive {

// Creates `folder` with its missing parents; the folders it creates are 0700 (existing ones
// are left as they are: `make_private` is for them). A link in the place of `folder` is
// reported and replaced by a folder unless `replace_link` is false (the data folder itself,
// which only the operator can have put on another disk); a file there is left, and the call
// fails. The links above `folder` are followed. False, with errno set, when it cannot.
bool make_private_folders(const std::string& folder, bool replace_link = true);

// Creates a new file 0600 at `path`, opened for writing, and returns its descriptor, or -1 with
// errno set. Whatever is at `path` first is taken away: a file left by a write that was cut
// short, or a link, which is reported.
int create_private_file(const std::string& path);

// Opens `path` for appending, creating it 0600 when it is missing, and returns its descriptor
// or -1 with errno set. A link, something else than a file, or a file of another user in its
// place is reported and replaced by a new file; a file of the operator's that others may read
// or write is made private.
int open_private_append(const std::string& path);

// Puts `size` bytes in place of the file at `path` in one step: written and flushed to a new
// private file of a unique name beside it, then renamed over it (a link in its place is
// replaced, not followed). False, with errno set and nothing left behind, when it cannot.
bool replace_private_file(const std::string& path, const char* data, std::size_t size);

// One open, one write of `size` bytes and one close through `open_private_append`; false when
// any step fails, and then nothing of the bytes stays in the file.
bool append_private(const std::string& path, const char* data, std::size_t size);

// Makes an existing file or folder of the operator's private (0600 or 0700) and reports when
// others could write it before, or when it belongs to another user. A link is left alone.
// False when others can write it still.
bool make_private(const std::string& path);

// Tells the listener (and standard error) about a file or folder that was out of place.
void report_unsafe_file(const QString& message);

// Receives every report from now on, on the thread that reports (any thread); the reports
// made before a listener was set are handed to it at once. An empty listener stops delivery.
void set_unsafe_file_listener(std::function<void(const QString&)> listener);

}  // namespace raravu_rarive
