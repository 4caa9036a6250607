// How the program's heap treats large blocks, set once at start.
#pragma once

namespace zentrova {

// Blocks of 128 KiB and more (long replies, their texts, digests) are mapped
// from the system for each use and given back when freed. Left to itself the
// C library raises that limit after the first such block is freed, and from
// then on each worker thread's heap keeps the most that thread ever held: with
// hundreds of workers reading long replies, that alone doubles the memory of
// a run. Call it at the start of main, before any thread is started.
void ReturnLargeBlocksToTheSystem();

}  // namespace zentrova
