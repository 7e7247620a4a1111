// Hints to the operating system that make background work gentler on the window's thread.
// Each is a no-op where the system has no such hint.
#pragma once

#include <cstddef>

namespace systemhints {

// The calling thread (and the threads it starts) yields the processor to the program's
// window whenever both want it.
void LowerCurrentThreadPriority();

// Gives the whole pages inside [start, start + length) back to the system at once; they
// read as zeros afterwards. For a large buffer whose contents are no longer needed.
void ReleasePages(void* start, std::size_t length);

}  // namespace systemhints
