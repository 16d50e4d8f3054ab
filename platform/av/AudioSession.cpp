/*
 * Keeps one process-wide record of the audio category, its options and the active flag, without
 * touching any audio hardware. A single mutex guards the fields, getters return copies, and an
 * error queued by the test hook is delivered by the next setCategory() call.
 */
#include "platform/av/AudioSession.h"

#include <utility>

namespace platform {

AudioSession& AudioSession::shared() {
    static AudioSession session;
    return session;
}

std::optional<AudioSessionError> AudioSession::setCategory(const std::string& category, uint32_t options) {
    std::lock_guard lock(mu_);
    // Handing the error out also clears it, so one scripted failure refuses one call; category,
    // options and count keep their values.
    if (nextError_) return std::exchange(nextError_, std::nullopt);
    category_ = category;
    options_ = options;
    ++changes_;
    return std::nullopt;
}

std::optional<AudioSessionError> AudioSession::setActive(bool active) {
    std::lock_guard lock(mu_);
    active_ = active;
    return std::nullopt;
}

std::string AudioSession::category() const {
    std::lock_guard lock(mu_);
    return category_;
}

uint32_t AudioSession::categoryOptions() const {
    std::lock_guard lock(mu_);
    return options_;
}

bool AudioSession::isActive() const {
    std::lock_guard lock(mu_);
    return active_;
}

int AudioSession::categoryChanges() const {
    std::lock_guard lock(mu_);
    return changes_;
}

void AudioSession::failNextSetCategory(AudioSessionError error) {
    std::lock_guard lock(mu_);
    nextError_ = std::move(error);
}

void AudioSession::reset() {
    std::lock_guard lock(mu_);
    category_ = kAudioSessionCategorySoloAmbient;
    options_ = 0;
    active_ = false;
    changes_ = 0;
    nextError_.reset();
}

}  // namespace platform
