// How the program's heap treats large blocks, set once at start.
#pragma once

namespace zentrova {

// Blocks of 128 KiB and more (long replies, their texts, digests) are mapped
// from the system for each use and given back when freed. Left to itself the
// C library raises that limit after the first such block is freed, and from
// then on each worker thread's heap keeps the most that thread ever held: with
// hundreds of workers reading long replies, that alone doubles the memory of
// a run. Call it at the start of main, before any thread is started.
// Figure (bench/query_run_bench --rows 1280 --threads 128 --latency-ms 50
// --reply-bytes 1000000 --rounds 1, against the same with --default-malloc):
// peak RSS 211 MB with it, 318 MB without (the bare client: 189 to 203 MB), at
// 2.4 times the CPU per row (27.8 ms against 11.8 ms) for such replies; replies
// of a few kilobytes cost the same either way.
void ReturnLargeBlocksToTheSystem();

}  // namespace zentrova
