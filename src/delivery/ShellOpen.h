#pragma once
// Opening a produced file with the user's default application, never through a shell.
#include <string>
#include <sys/types.h>

namespace qpx {

// Starts `xdg-open` (looked up on PATH) with the absolute path of `fileName` as its one argument.
// Returns the child's id, or -1 when it could not be started. With `wait` the call waits for the
// child and returns its id only when it exited with 0; otherwise a background thread reaps it.
pid_t OpenWithSystem(const std::string& fileName, bool wait = false);

}  // namespace qpx
