// Counts calls of the global operator new while armed (defined in
// allocation_counter.cpp, which replaces the global allocation functions).
#pragma once
#include <atomic>

extern std::atomic<bool> CountAllocations;
extern std::atomic<int> AllocationCount;
