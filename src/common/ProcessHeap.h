#pragma once

// How the program's heap is set up. Qt-free.
namespace gs {

// Makes every thread allocate from the one heap of the C library, rather than from heaps of their
// own. A finished search's threads then leave nothing behind: the free top of a thread's own heap
// stays in memory (malloc_trim does not reach it), while the one heap's free memory goes back to the
// system whole. The search threads allocate little, so they seldom wait for each other there. Call at
// the start of main(), before any thread starts; does nothing where the C library has no such setting.
void useOneHeap();

} // namespace gs
