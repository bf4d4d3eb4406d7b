#pragma once
// The allocator's free memory given back to the system once a screen has closed: the lists,
// grids and reads of the screen are freed by then, but glibc keeps what was freed (on the
// window's heap and on the reading threads' own) for later allocations, so that without
// this the program's memory stays near its highest for the rest of the run. The giving back
// walks the whole heap: it runs on a thread of its own, never on the caller's, once the reads
// the screen gave up on have ended and freed their rows (a few seconds at most).
//
//   FreeMemory::GiveBackBeside(); // after the screen has gone
//
// What stays after it is memory in use: the window, the fonts, the idle connections kept
// for the next read (IdleConnections, at most four).

namespace FreeMemory {

// Starts giving back the free memory beside the caller; a giving back not begun yet covers
// this call too.
void GiveBackBeside();
// How many times the free memory was given back (for tests).
int TimesGivenBack();

} // namespace FreeMemory
