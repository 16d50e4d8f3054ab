// Audio devices of the stand-in platform. The process has a list of recording devices (each reads
// a WAV file or a generated signal) and of playout devices (each writes a WAV file or discards),
// and one loudspeaker flag. An AudioDeviceModule opens one of each: recording delivers 10 ms
// frames to its callback, and playout asks the callback for 10 ms every 10 ms and writes what it
// gets. In real time each direction ticks on a thread of its own at real-time priority, as a
// device's audio thread does ("audio.record", "audio.playout"); under a virtual clock the ticks are
// scheduled on platform::Clock and run on the module's recording and playout queues. Start and
// stop are not called from the callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace platform {

class DispatchQueue;
class WavWriter;

struct AudioInputDevice {
    std::string name;
    std::string guid;
    std::string wavPath;  // read from here when set (resampled to the module's rate, mixed to mono)
    // Otherwise sample n (at the module's rate) of the generated signal; silence when empty.
    std::function<int16_t(int64_t n, int sampleRate)> signal;
};

struct AudioOutputDevice {
    std::string name;
    std::string guid;
    std::string wavPath;  // written here when set, else the samples are discarded
};

// The device lists (defaults: one silent microphone; a speaker and an earpiece that discard).
void setAudioInputDevices(std::vector<AudioInputDevice> devices);
void setAudioOutputDevices(std::vector<AudioOutputDevice> devices);
std::vector<AudioInputDevice> audioInputDevices();
std::vector<AudioOutputDevice> audioOutputDevices();

class AudioDeviceModule {
public:
    class Callback {
    public:
        virtual ~Callback() = default;
        // One 10 ms frame of mono samples at the module's rate.
        virtual void RecordedDataIsAvailable(std::span<const int16_t> samples, int sampleRate) = 0;
        // Fills 10 ms of mono samples at the module's rate (left as silence when it has none).
        virtual void NeedMorePlayData(std::span<int16_t> samples, int sampleRate) = 0;
    };

    explicit AudioDeviceModule(int sampleRate = 16000);
    ~AudioDeviceModule();
    AudioDeviceModule(const AudioDeviceModule&) = delete;
    AudioDeviceModule& operator=(const AudioDeviceModule&) = delete;

    int sampleRate() const { return sampleRate_; }
    void RegisterCallback(Callback* callback);

    int16_t RecordingDevices() const;
    int16_t PlayoutDevices() const;
    // Copies the name and guid (-1 for an index without a device).
    int32_t RecordingDeviceName(uint16_t index, std::string& name, std::string& guid) const;
    int32_t PlayoutDeviceName(uint16_t index, std::string& name, std::string& guid) const;
    // -1 for an index without a device, or while that direction runs.
    int32_t SetRecordingDevice(uint16_t index);
    int32_t SetPlayoutDevice(uint16_t index);

    int32_t StartRecording();
    int32_t StopRecording();
    bool Recording() const { return recording_; }
    int32_t StartPlayout();
    int32_t StopPlayout();
    bool Playing() const { return playing_; }

    // The process's loudspeaker route (true: loudspeaker, false: earpiece).
    static int32_t SetLoudspeakerStatus(bool enable);
    static bool GetLoudspeakerStatus();

private:
    struct Run;
    void recordTick(const std::shared_ptr<Run>& run);
    void playoutTick(const std::shared_ptr<Run>& run);
    void startTicks(const std::shared_ptr<Run>& run, bool record);
    void stopTicks(const std::shared_ptr<Run>& run, bool record);
    void scheduleNextTick(const std::shared_ptr<Run>& run, bool record);

    const int sampleRate_;
    std::atomic<Callback*> callback_{nullptr};
    mutable std::mutex mu_;
    uint16_t recordingIndex_ = 0;
    uint16_t playoutIndex_ = 0;
    std::atomic<bool> recording_{false};
    std::atomic<bool> playing_{false};
    std::shared_ptr<Run> recordRun_;
    std::shared_ptr<Run> playoutRun_;
    std::shared_ptr<DispatchQueue> recordQueue_;
    std::shared_ptr<DispatchQueue> playoutQueue_;
};

}  // namespace platform
