// The shared audio session: the category and its options as the program last set them, and
// whether it is active. Recorded for tests, which may also make the next category change fail.
//
//   platform::AudioSession::shared().setCategory(platform::kAudioSessionCategoryPlayAndRecord,
//       platform::kAudioSessionOptionMixWithOthers | platform::kAudioSessionOptionAllowBluetooth |
//       platform::kAudioSessionOptionDefaultToSpeaker);
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

inline constexpr const char* kAudioSessionCategorySoloAmbient = "AudioSessionCategorySoloAmbient";
inline constexpr const char* kAudioSessionCategoryPlayback = "AudioSessionCategoryPlayback";
inline constexpr const char* kAudioSessionCategoryPlayAndRecord = "AudioSessionCategoryPlayAndRecord";

// Option bits, numbered as on the platform.
inline constexpr uint32_t kAudioSessionOptionMixWithOthers = 0x1;
inline constexpr uint32_t kAudioSessionOptionDuckOthers = 0x2;
inline constexpr uint32_t kAudioSessionOptionAllowBluetooth = 0x4;
inline constexpr uint32_t kAudioSessionOptionDefaultToSpeaker = 0x8;

struct AudioSessionError {
    int64_t code = 0;
    std::string description;
};

// Any thread.
class AudioSession {
public:
    static AudioSession& shared();

    // Sets the category and options; on a refusal they stay as they were and the error is returned.
    std::optional<AudioSessionError> setCategory(const std::string& category, uint32_t options = 0);
    std::optional<AudioSessionError> setActive(bool active);

    std::string category() const;
    uint32_t categoryOptions() const;
    bool isActive() const;
    // Successful category changes since the last reset.
    int categoryChanges() const;

    // ---- Test hooks -----------------------------------------------------------------------
    // The next category change fails with this error.
    void failNextSetCategory(AudioSessionError error);
    // Solo ambient, no options, inactive, nothing counted or scripted.
    void reset();

private:
    AudioSession() = default;
    mutable std::mutex mu_;
    std::string category_ = kAudioSessionCategorySoloAmbient;
    uint32_t options_ = 0;
    bool active_ = false;
    int changes_ = 0;
    std::optional<AudioSessionError> nextError_;
};

}  // namespace platform
