/*
 * Evens out the pace between an application that pushes audio and an engine that pulls it. The
 * first PullPcm() fixes the output rate, and pushes before it are accepted but not kept. After
 * that PushPcm() resamples, applies the gain and passes the frame to queue(), which sets the mode
 * from the fill level; PullPcm() acts on that mode by skipping or repeating a frame. One mutex
 * guards all of this state.
 */
#include "media/OVRTCExternalPcmCapture.h"

#include "platform/core/Log.h"

#include <cstdio>
#include <cstring>

namespace webrtc {

namespace {
constexpr size_t kStartFrames = 25;
constexpr size_t kLowFrames = 5;
constexpr size_t kHighFrames = 50;
constexpr size_t kMaxFrames = 100;
constexpr long kAdjustEvery = 20;
}  // namespace

OVRTCExternalPcmCapture::~OVRTCExternalPcmCapture() {
    std::lock_guard lock(mu_);
    active_ = false;
}

void OVRTCExternalPcmCapture::setActive(bool active) {
    std::lock_guard lock(mu_);
    active_ = active;
}

void OVRTCExternalPcmCapture::setGain(float gain) {
    std::lock_guard lock(mu_);
    gain_ = gain;
}

OVRTCExternalPcmCapture::Mode OVRTCExternalPcmCapture::mode() const {
    std::lock_guard lock(mu_);
    return mode_;
}

size_t OVRTCExternalPcmCapture::queued() const {
    std::lock_guard lock(mu_);
    return frames_.size();
}

bool OVRTCExternalPcmCapture::started() const {
    std::lock_guard lock(mu_);
    return started_;
}

int OVRTCExternalPcmCapture::PushPcm(const int16_t* pcm, int length, int channels, int sampleRateHz) {
    std::lock_guard lock(mu_);
    if (!active_) return -1;
    if (!pcm || length <= 0 || channels < 1) return -1;
    if (!rateKnown_) {
        std::printf("rtc_init_esample\n");
        return 0;
    }
    // Cleared only after the resampler is set up, so a failed set-up is tried again at the next
    // push. Later pushes must keep this push's rate and channel count.
    if (pendingRate_ != 0) {
        if (resampler_.InitializeIfNeeded(sampleRateHz, pendingRate_, size_t(channels)) != 0) return -1;
        outputRate_ = pendingRate_;
        pendingRate_ = 0;
    }
    std::vector<int16_t> out;
    // length counts bytes, so 3840 bytes are 1920 samples.
    if (resampler_.Resample({pcm, size_t(length / 2)}, out) < 0) return -1;
    // A frame that resamples to more than one frame's worth would overrun the frame buffer.
    if (out.size() > kMaxFrameSamples) {
        platform::logWarn("ExternalPcm", "pushed frame of {} samples exceeds a frame, refused", out.size());
        return -1;
    }
    if (gain_ != 1.0f) {
        for (int16_t& s : out) s = int16_t(float(s) * gain_);
    }
    Frame frame;
    frame.count = int(out.size());
    frame.samples = std::move(out);
    queue(std::move(frame));
    return 0;
}

// Called with mu_ held. s excludes the new frame, so the 26th frame starts delivery, and one
// arriving at s = 100 is still kept, making 101 the most that can wait. From 26 to 50 the mode
// stays as it is, which keeps it from flipping around a single threshold.
void OVRTCExternalPcmCapture::queue(Frame frame) {
    const size_t s = frames_.size();
    if (started_) {
        if (s <= kLowFrames) {
            mode_ = kFilling;
        } else if (s <= kHighFrames) {
            if ((mode_ == kDraining && s <= kStartFrames) || (mode_ == kFilling && s >= kStartFrames))
                mode_ = kNormal;
        } else if (s <= kMaxFrames) {
            mode_ = kDraining;
        } else {
            return;
        }
    } else if (s >= kStartFrames) {
        started_ = true;
    }
    frames_.push_back(std::move(frame));
}

int OVRTCExternalPcmCapture::PullPcm(int16_t* buffer, int& samplesPerChannel, int sampleRateHz) {
    std::lock_guard lock(mu_);
    if (!rateKnown_) {
        rateKnown_ = true;
        pendingRate_ = sampleRateHz;
    }
    samplesPerChannel = 0;
    if (!started_ || frames_.empty()) return -1;
    bool remove = true;
    bool skipFirst = false;
    if (mode_ == kDraining && frames_.size() >= kStartFrames) {
        // pulls_ advances only in these two branches and is shared by them. Draining, 20 pulls use
        // up 21 frames; filling, they use up 19.
        if (++pulls_ % kAdjustEvery == 0 && frames_.size() >= 2) skipFirst = true;
    } else if (mode_ == kFilling && frames_.size() <= kStartFrames) {
        if (++pulls_ % kAdjustEvery == 0) remove = false;
    }
    if (skipFirst) frames_.pop_front();
    const Frame& frame = frames_.front();
    // The buffer needs room for up to kMaxFrameSamples samples. The frame is copied before it is
    // popped, since the reference points into the queue.
    std::memcpy(buffer, frame.samples.data(), size_t(frame.count) * 2);
    // The count covers two channels: 960 samples are 480 per channel.
    samplesPerChannel = frame.count / 2;
    if (remove) frames_.pop_front();
    return 0;
}

}  // namespace webrtc
