// A resampler of interleaved 16-bit audio between two fixed rates (linear interpolation, state
// kept across calls so that consecutive frames join without a seam).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace webrtc {

class PushResampler {
public:
    // 0, or -1 for rates outside 8–192 kHz or channels other than 1 and 2.
    int InitializeIfNeeded(int srcRateHz, int dstRateHz, size_t channels);
    // Appends the resampled samples to `out`; returns how many were appended, -1 before
    // initialisation or for a length that is not a whole number of frames.
    int Resample(std::span<const int16_t> src, std::vector<int16_t>& out);

private:
    int srcRate_ = 0;
    int dstRate_ = 0;
    size_t channels_ = 0;
    double position_ = 0;        // of the next output frame, in input frames from `last_`
    std::vector<int16_t> last_;  // the last input frame of the previous call
};

}  // namespace webrtc
