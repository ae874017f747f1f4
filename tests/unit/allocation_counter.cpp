// Replaces the global allocation functions of the unit-test binary so a test
// can show that a piece of code allocates nothing. Kept in its own file so
// the compiler never sees a new-expression and these definitions together.
#include <cstdlib>
#include <new>

#include "AllocationCounter.h"

std::atomic<bool> CountAllocations{false};
std::atomic<int> AllocationCount{0};

void* operator new(std::size_t size) {
    if (CountAllocations.load()) AllocationCount.fetch_add(1);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
