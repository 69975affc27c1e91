// AddressSanitizer's defaults for the fuzz targets; ASAN_OPTIONS still wins.
//
// Every allocation records the stack that made it, once per distinct stack.
// Most allocations are made inside Qt, which is built without frame
// pointers, so the frames above Qt's are read from whatever its code left in
// the frame register: stacks that differ with the input. Over an hour that
// is millions of distinct stacks and gigabytes of memory. One frame (the
// caller of malloc) stays bounded and is also the cheapest to record; a
// reported input replays with full stacks under ASAN_OPTIONS=malloc_context_size=30.
//
// Freed blocks wait in a quarantine, so that a use after free is caught. One
// execution frees well under a megabyte, and its blocks are what a later use
// in the same execution would touch: 64 MB holds hundreds of executions'
// worth, where the default of 256 MB only adds to the memory of the run.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=64:malloc_context_size=1"; }
