// How the Linux layer starts programs: never through a shell, in a session of their
// own, their standard streams on /dev/null and nothing else of the host's open in them.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace platform {

// Starts args (args[0] is the program, looked for on PATH) and does not wait for it.
// `given` names descriptors of the host the program gets, each under the number paired
// with it (above 2; the host's own numbers must be above those). Returns the pid, or -1.
pid_t spawnProgram(const std::vector<std::string>& args,
                   const std::vector<std::pair<int, int>>& given = {});

}  // namespace platform
