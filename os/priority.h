// Running out of the way: work that waits for a game's screenshots must not take time or disk
// bandwidth from the game itself.
#pragma once

namespace pelliwick {

// Lowers the calling thread's CPU priority (nice +10) and puts its disk I/O in the idle class, so
// it is served only when nothing else wants the disk. On Linux both belong to the thread, so a
// program can lower one worker and leave its window as it was. Returns false when either could
// not be set; nothing else changes then, and the work runs as before.
bool lowerThreadPriority();

}  // namespace pelliwick
