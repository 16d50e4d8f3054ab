/*
 * Replaces the global operator new and delete with malloc and free, adding each requested size to
 * the count the calling thread has open. A thread-local pointer says where to add. Construction
 * saves the old pointer and destruction restores it, so nested counts must end in reverse order.
 */
#include "platform/tests/json/CountedAllocations.h"

#include <cstdlib>
#include <new>

namespace orvi::test {
namespace {
thread_local std::size_t* counter = nullptr;

void* allocate(std::size_t n) {
    if (counter != nullptr) *counter += n;
    // malloc(0) may return null, which the throwing operator new would take for a failure.
    return std::malloc(n == 0 ? 1 : n);
}
}  // namespace

CountedAllocations::CountedAllocations() : outer_(counter) {
    counter = &bytes_;
}

CountedAllocations::~CountedAllocations() {
    counter = outer_;
}

}  // namespace orvi::test

void* operator new(std::size_t n) {
    if (void* p = orvi::test::allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return orvi::test::allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return orvi::test::allocate(n);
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
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
