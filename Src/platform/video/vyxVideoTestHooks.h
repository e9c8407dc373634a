// For tests and benchmarks: playback time that moves only when asked, so that what a graph has
// drawn by a given time is known exactly.
#pragma once

namespace vyxPlatform {

// On: every graph's clock stands still until AdvanceVideoClock moves it. Switch it while no graph
// exists.
void UseManualVideoClock(bool manual);
bool IsManualVideoClock();

// Moves the manual clock on by `seconds` (0 is allowed), then waits until every graph's streaming
// thread has delivered all that is due by then and waits for later time or a command. False when
// a thread was still busy after a few seconds.
bool AdvanceVideoClock(double seconds);

// Waits as AdvanceVideoClock does, without moving the clock: after Run, Pause or a seek.
inline bool SettleVideo() { return AdvanceVideoClock(0.0); }

}  // namespace vyxPlatform
