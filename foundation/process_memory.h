// How the program's heap treats large blocks, set once at start, and huge
// pages for the blocks that are filled at once.
#pragma once

#include <cstddef>

namespace zentrova {

// Blocks of 128 KiB and more (long replies, their texts, digests) are mapped
// from the system for each use and given back when freed. Left to itself the
// C library raises that limit after the first such block is freed, and from
// then on each worker thread's heap keeps the most that thread ever held: with
// hundreds of workers reading long replies, that alone doubles the memory of
// a run. Call it at the start of main, before any thread is started.
void ReturnLargeBlocksToTheSystem();

// Asks the system to back the whole 2 MiB pages inside [data, data + bytes)
// with huge pages, where it offers them on request. For blocks of megabytes
// that are written through at once (a sheet's cells, its texts): taking them
// in 4 KiB pages costs more than writing them. Harmless where refused.
void AdviseHugePages(const void* data, size_t bytes);

}  // namespace zentrova
