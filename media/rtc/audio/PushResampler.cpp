/*
 * Converts between sample rates by walking a fractional read position over the input and blending
 * the two nearest frames. The position and the last input frame carry over between calls, so
 * blocks must come in order after InitializeIfNeeded has set the rates.
 */
#include "media/rtc/audio/PushResampler.h"

#include <cmath>

namespace webrtc {

int PushResampler::InitializeIfNeeded(int srcRateHz, int dstRateHz, size_t channels) {
    if (srcRateHz < 8000 || srcRateHz > 192000 || dstRateHz < 8000 || dstRateHz > 192000 ||
        (channels != 1 && channels != 2)) {
        return -1;
    }
    if (srcRateHz == srcRate_ && dstRateHz == dstRate_ && channels == channels_) return 0;
    srcRate_ = srcRateHz;
    dstRate_ = dstRateHz;
    channels_ = channels;
    // Only a real change of rate or channel count gets here; repeating the same settings leaves
    // the running position alone.
    position_ = 1;  // the first output frame is the first input frame
    last_.assign(channels, 0);
    return 0;
}

int PushResampler::Resample(std::span<const int16_t> src, std::vector<int16_t>& out) {
    if (channels_ == 0 || src.size() % channels_ != 0) return -1;
    const size_t frames = src.size() / channels_;
    const size_t before = out.size();
    if (srcRate_ == dstRate_) {
        out.insert(out.end(), src.begin(), src.end());
        return int(src.size());
    }
    // From 48000 to 16000 Hz the step is 3: a 480-frame block is read at 1, 4 … 478, which gives
    // 160 frames.
    const double step = double(srcRate_) / dstRate_;
    // Input frame k of this call is at position k + 1; position 0 is `last_`.
    auto sample = [&](size_t k, size_t c) -> double {
        return k == 0 ? last_[c] : src[(k - 1) * channels_ + c];
    };
    while (position_ <= double(frames)) {
        const size_t k = size_t(position_);
        const double f = position_ - double(k);
        for (size_t c = 0; c < channels_; ++c) {
            // At position == frames there is no frame k + 1 in `src`, so a whole position must
            // take its sample without touching the next one.
            const double v = f == 0 ? sample(k, c) : sample(k, c) * (1 - f) + sample(k + 1, c) * f;
            out.push_back(int16_t(std::lround(v)));
        }
        position_ += step;
    }
    // Rebases onto the next block, whose position 0 is this block's last frame: 481 after 480
    // frames becomes 1.
    position_ -= double(frames);
    if (frames > 0) last_.assign(src.end() - std::ptrdiff_t(channels_), src.end());
    return int(out.size() - before);
}

}  // namespace webrtc
