// The global allocation functions of the program: plain malloc and free, which also keep the
// calling thread's allocation budget when one is set (allocationbudget.h). Every form is replaced,
// so that no block is allocated by one allocator and freed by another.

#include "allocationbudget.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {
void* allocate(std::size_t size)
{
    AllocationBudget* budget = threadAllocationBudget;
    if (budget && size > budget->left) {
        budget->exceeded = true;
        throw std::bad_alloc();
    }
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    if (budget)
        budget->left -= std::min(budget->left, malloc_usable_size(block));
    return block;
}

void* allocateOrNull(std::size_t size) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void release(void* block) noexcept
{
    if (block && threadAllocationBudget)
        threadAllocationBudget->left += malloc_usable_size(block);
    std::free(block);
}
} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
