#pragma once

namespace wisp {

// Starts Wisp Backup: opens the store, brings up the shared managers and runs
// the event loop until the user quits. Returns the process's exit code.
int runApplication(int argc, char** argv);

} // namespace wisp
