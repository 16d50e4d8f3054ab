// Gives the memory freed inside the heap back to the system once a loopback service goes idle
// (glibc keeps freed memory in its free lists otherwise). Under a sanitizer the sanitizer's own
// allocator owns the heap, and glibc's trim would walk arenas that never served: nothing is done.
#pragma once

#include <malloc.h>

namespace orvi::loopback {

inline void trimHeap() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return;
#else
    malloc_trim(0);
#endif
#else
    malloc_trim(0);
#endif
}

}  // namespace orvi::loopback
