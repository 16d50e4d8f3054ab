// Counts the bytes the calling thread asks of operator new while a CountedAllocations is alive.
// This test executable replaces the global allocation functions for it (over malloc and free, so
// the sanitizers still see every block).
#pragma once

#include <cstddef>

namespace orvi::test {

class CountedAllocations {
public:
    CountedAllocations();
    ~CountedAllocations();
    CountedAllocations(const CountedAllocations&) = delete;
    CountedAllocations& operator=(const CountedAllocations&) = delete;

    // Bytes allocated since construction (not reduced by what was freed since).
    std::size_t bytes() const { return bytes_; }

private:
    std::size_t bytes_ = 0;
    std::size_t* outer_;
};

}  // namespace orvi::test
