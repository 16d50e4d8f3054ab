// Cuts a received byte stream into whole packages, whatever the pieces it arrives in: a package
// split over many reads is delivered once whole, several packages in one read are delivered one
// by one. A package is delivered from the reader's own buffer (starting at its type byte), which
// the next feed reuses, so a receiver copies what it keeps. A package announced over the largest
// package (5 + length above it) is skipped: its bytes are read and dropped with a log line and the
// link stays, so one oversized push cannot take a member out of its class. Only a header no
// sender could mean (over `framingLimit`) counts as lost framing; the connection is then ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace orvi {

class PackageReader {
public:
    static constexpr uint64_t kFramingLimit = 64ull << 20;
    explicit PackageReader(std::size_t maxPackageLength = 100000, uint64_t framingLimit = kFramingLimit);

    using Deliver = std::function<void(const uint8_t* package, int32_t length)>;

    // Consumes `data`, calling `deliver` for each package it completes and skipping oversized ones.
    // Returns false when the framing is lost; the reader is then reset and the rest of `data`
    // dropped.
    bool feed(std::span<const uint8_t> data, const Deliver& deliver);

    // Forgets a partly received package (a new connection starts clean).
    void reset();

    // Bytes of the current package received so far.
    std::size_t pending() const { return received_; }
    // Oversized packages skipped so far, and the bytes still to skip of the current one.
    uint64_t skippedPackages() const { return skippedPackages_; }
    uint64_t skipping() const { return skipping_; }

private:
    std::vector<uint8_t> buffer_;
    std::size_t maxPackageLength_;
    uint64_t framingLimit_;
    uint64_t skipping_ = 0;
    uint64_t skippedPackages_ = 0;
    std::size_t expected_ = 5;
    std::size_t received_ = 0;
};

}  // namespace orvi
