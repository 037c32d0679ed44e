#ifndef GLSLPAD_ALLOCATIONBUDGET_H
#define GLSLPAD_ALLOCATIONBUDGET_H

#include <cstddef>

// A file's header can promise more than it holds (an OFF file that claims 353 billion vertices),
// and a reader allocates what is promised. With the system's overcommitment such an allocation
// succeeds and the reader then fills it, taking the machine's memory. A model load therefore runs
// under a budget of its thread: an allocation past it throws std::bad_alloc.
//
// The budget is kept by the global operator new and delete of allocationbudget.cpp, which the
// program and the model tests link; without them allocations are not counted.
struct AllocationBudget {
    std::size_t left;
    bool exceeded = false;
};

// The budget of the calling thread, null where none is set.
extern thread_local AllocationBudget* threadAllocationBudget;

#endif
