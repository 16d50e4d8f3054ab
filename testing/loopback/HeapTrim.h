// Gives the memory freed inside the heap back to the system once a loopback service goes idle
// (glibc keeps freed memory in its free lists otherwise).
#pragma once

#include "testing/SanitizerBuild.h"

#include <malloc.h>

namespace orvi::loopback {

inline void trimHeap() {
    // Under a sanitizer its own allocator owns the heap, and glibc's trim would walk arenas that
    // never served.
    if constexpr (!kAddressSanitizer && !kThreadSanitizer) malloc_trim(0);
}

}  // namespace orvi::loopback
