// Cuts a received byte stream into whole packages, whatever the pieces it arrives in: a package
// split over many reads is delivered once whole, several packages in one read are delivered one
// by one. A package is delivered from the reader's own buffer (starting at its type byte), which
// the next feed reuses, so a receiver copies what it keeps. A header announcing more than the
// largest package (5 + length above it) is refused; the connection is then to be ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace orvi {

class PackageReader {
public:
    explicit PackageReader(std::size_t maxPackageLength = 100000);

    using Deliver = std::function<void(const uint8_t* package, int32_t length)>;

    // Consumes `data`, calling `deliver` for each package it completes. Returns false on an
    // oversized header; the reader is then reset and the rest of `data` dropped.
    bool feed(std::span<const uint8_t> data, const Deliver& deliver);

    // Forgets a partly received package (a new connection starts clean).
    void reset();

    // Bytes of the current package received so far.
    std::size_t pending() const { return received_; }

private:
    std::vector<uint8_t> buffer_;
    std::size_t maxPackageLength_;
    std::size_t expected_ = 5;
    std::size_t received_ = 0;
};

}  // namespace orvi
