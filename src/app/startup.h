// The start-up sequence of the program.
#pragma once

namespace app {

// Takes the port (or hands over to, or replaces, the copy that holds it),
// opens the first window and serves until the program ends; returns the exit
// code (always 0).
int run();

}  // namespace app
