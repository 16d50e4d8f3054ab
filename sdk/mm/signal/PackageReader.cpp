/*
 * Collects stream bytes in one buffer in two stages: first the 5-byte header, then, once its
 * length is known, the rest of the package behind it. expected_ and received_ carry the stage from
 * one feed to the next, and skipping_ the rest of an oversized package. Calls to feed must
 * therefore follow the order of the stream.
 */
#include "sdk/mm/signal/PackageReader.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <cstring>

namespace orvi {

namespace {
constexpr std::size_t kHeader = 5;
}

// The limit is raised to at least 5, so that a header fits the buffer whatever is passed.
PackageReader::PackageReader(std::size_t maxPackageLength, uint64_t framingLimit)
    : buffer_(std::max(maxPackageLength, kHeader)),
      maxPackageLength_(std::max(maxPackageLength, kHeader)),
      framingLimit_(framingLimit) {}

void PackageReader::reset() {
    expected_ = kHeader;
    received_ = 0;
    skipping_ = 0;
}

bool PackageReader::feed(std::span<const uint8_t> data, const Deliver& deliver) {
    while (!data.empty()) {
        if (skipping_ > 0) {
            const auto skip = static_cast<std::size_t>(std::min<uint64_t>(skipping_, data.size()));
            skipping_ -= skip;
            data = data.subspan(skip);
            continue;
        }
        std::size_t take = std::min(expected_ - received_, data.size());
        std::memcpy(buffer_.data() + received_, data.data(), take);
        received_ += take;
        data = data.subspan(take);
        if (received_ < expected_) break;
        if (expected_ == kHeader) {
            // 64-bit arithmetic: a length near 2^32 must not wrap below the limit.
            uint64_t length = uint64_t{buffer_[1]} | uint64_t{buffer_[2]} << 8 | uint64_t{buffer_[3]} << 16 |
                              uint64_t{buffer_[4]} << 24;
            if (length != 0) {
                if (length + kHeader > framingLimit_) {
                    reset();
                    return false;
                }
                if (length + kHeader > maxPackageLength_) {
                    platform::logWarn("signal", "package {} of {} bytes over the {}-byte limit skipped",
                                      buffer_[0], length + kHeader, maxPackageLength_);
                    // reset also clears skipping_, so the count of bytes to skip has to be set
                    // after it.
                    reset();
                    skipping_ = length;
                    ++skippedPackages_;
                    continue;
                }
                // The header stays in the buffer: with a length of 3, expected_ becomes 8 and the
                // next pass takes the 3 missing bytes.
                expected_ = static_cast<std::size_t>(length) + kHeader;
                continue;
            }
        }
        std::size_t length = expected_;
        reset();
        deliver(buffer_.data(), static_cast<int32_t>(length));
    }
    return true;
}

}  // namespace orvi
