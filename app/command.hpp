#pragma once

namespace fluvane {

// The whole of the fluvane command on its arguments (argv[0] the program's
// name); returns its exit status. main() is only this, so that a harness
// forking a process that has loaded everything runs what the command runs.
int command(int argc, char** argv);

}  // namespace fluvane
