/*
 * Simulates audio devices without touching sound hardware: recording takes samples from a WAV file
 * or a signal function, and playout goes to a WAV file or nowhere. The device lists are shared by
 * the whole process, while each start creates its own Run holding the pacing state and the file. A
 * tick moves 10 ms of mono audio between the Run and the registered callback, driven by a
 * dedicated thread in real time or by the clock's scheduler in virtual time. Devices are chosen
 * before a start, and a stop returns only after the tick under way has ended.
 */
#include "platform/av/AudioDevices.h"

#include "platform/av/WavFile.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/Thread.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <thread>

namespace platform {

namespace {

constexpr std::string_view kAudioDevicesTag = "AudioDevice";
// Must agree with the sampleRate_ / 100 samples a tick handles: at 16000 Hz that is 160 samples
// every 0.01 s.
constexpr double kFrameSeconds = 0.01;
// The nice value a tick thread asks for where real-time priority is refused.
constexpr int kTickThreadNice = -10;

// mu guards every field. The default entries have no WAV path, so recording from them gives
// silence and playout to them is discarded.
struct DeviceLists {
    std::mutex mu;
    std::vector<AudioInputDevice> inputs{{"Built-in Microphone", "mic-0", "", nullptr}};
    std::vector<AudioOutputDevice> outputs{{"Speaker", "speaker-0", ""}, {"Receiver", "receiver-0", ""}};
    bool loudspeaker = false;
};

DeviceLists& lists() {
    static DeviceLists l;
    return l;
}

// Mono samples of a WAV file at `rate` (channels averaged, linear interpolation).
std::vector<int16_t> loadInput(const std::string& path, int rate) {
    auto wav = readWav(path);
    // An unreadable file yields no samples, and recording then runs on as silence instead of
    // failing to start.
    if (!wav) return {};
    const size_t frames = wav->samples.size() / size_t(wav->channels);
    std::vector<double> mono(frames);
    for (size_t i = 0; i < frames; ++i) {
        double sum = 0;
        for (int c = 0; c < wav->channels; ++c) sum += wav->samples[i * size_t(wav->channels) + size_t(c)];
        mono[i] = sum / wav->channels;
    }
    // Source frames advanced per output sample. From 8000 Hz to 16000 Hz the step is 0.5, so
    // position 0.5 gives the mean of frames 0 and 1; from 48000 Hz it is 3, which takes every
    // third frame with no low-pass filter.
    const double step = double(wav->sampleRate) / rate;
    std::vector<int16_t> out;
    // Stopping one frame short keeps mono[i + 1] in range, so a file of one frame gives an empty
    // result.
    for (double pos = 0; pos + 1 < double(frames); pos += step) {
        const size_t i = size_t(pos);
        const double f = pos - double(i);
        out.push_back(int16_t(std::lround(mono[i] * (1 - f) + mono[i + 1] * f)));
    }
    return out;
}

}  // namespace

// A recording already started keeps its own copy of the device. A chosen index survives the swap
// and is checked against the new list at the next start.
void setAudioInputDevices(std::vector<AudioInputDevice> devices) {
    std::lock_guard lock(lists().mu);
    lists().inputs = std::move(devices);
}
void setAudioOutputDevices(std::vector<AudioOutputDevice> devices) {
    std::lock_guard lock(lists().mu);
    lists().outputs = std::move(devices);
}
std::vector<AudioInputDevice> audioInputDevices() {
    std::lock_guard lock(lists().mu);
    return lists().inputs;
}
std::vector<AudioOutputDevice> audioOutputDevices() {
    std::lock_guard lock(lists().mu);
    return lists().outputs;
}

// One run of recording or playout: its pacing and its file.
struct AudioDeviceModule::Run {
    // Guards stopped, scheduled, frames and writer once ticks are running; input and fileSamples
    // are filled in before that and only read afterwards.
    std::mutex mu;
    std::condition_variable wake;  // a stop, for the tick thread's wait
    bool stopped = false;
    bool ownThread = false;  // real time: ticks on `thread` (set before it starts)
    std::thread thread;
    uint64_t scheduled = 0;  // virtual time: the clock's id of the next tick
    double startSeconds = 0;
    int64_t frames = 0;  // 10 ms frames done
    AudioInputDevice input;
    std::vector<int16_t> fileSamples;
    std::unique_ptr<WavWriter> writer;
};

AudioDeviceModule::AudioDeviceModule(int sampleRate)
    : sampleRate_(sampleRate),
      recordQueue_(DispatchQueue::createSerial("audio.record")),
      playoutQueue_(DispatchQueue::createSerial("audio.playout")) {}

// Ticks capture a bare this, so both directions must have ended before the members are destroyed.
AudioDeviceModule::~AudioDeviceModule() {
    StopRecording();
    StopPlayout();
}

// Ticks run on other threads and pick the pointer up afresh each time, so a callback must outlive
// any tick that may be using it; stopping first ensures that.
void AudioDeviceModule::RegisterCallback(Callback* callback) {
    callback_ = callback;
}

int16_t AudioDeviceModule::RecordingDevices() const {
    return int16_t(audioInputDevices().size());
}
int16_t AudioDeviceModule::PlayoutDevices() const {
    return int16_t(audioOutputDevices().size());
}

int32_t AudioDeviceModule::RecordingDeviceName(uint16_t index, std::string& name, std::string& guid) const {
    // Works on a copy, so the bounds check and the reads see the same list even if another thread
    // replaces it.
    const auto devices = audioInputDevices();
    if (index >= devices.size()) return -1;
    name = devices[index].name;
    guid = devices[index].guid;
    return 0;
}

int32_t AudioDeviceModule::PlayoutDeviceName(uint16_t index, std::string& name, std::string& guid) const {
    const auto devices = audioOutputDevices();
    if (index >= devices.size()) return -1;
    name = devices[index].name;
    guid = devices[index].guid;
    return 0;
}

int32_t AudioDeviceModule::SetRecordingDevice(uint16_t index) {
    if (index >= audioInputDevices().size() || recording_) return -1;
    std::lock_guard lock(mu_);
    recordingIndex_ = index;
    return 0;
}

int32_t AudioDeviceModule::SetPlayoutDevice(uint16_t index) {
    if (index >= audioOutputDevices().size() || playing_) return -1;
    std::lock_guard lock(mu_);
    playoutIndex_ = index;
    return 0;
}

int32_t AudioDeviceModule::StartRecording() {
    std::lock_guard lock(mu_);
    if (recording_) return 0;
    const auto devices = audioInputDevices();
    // The list may have shrunk since the index was chosen.
    if (recordingIndex_ >= devices.size()) return -1;
    auto run = std::make_shared<Run>();
    run->input = devices[recordingIndex_];
    if (!run->input.wavPath.empty()) run->fileSamples = loadInput(run->input.wavPath, sampleRate_);
    // Taken after the file is loaded, so a slow load does not make the first ticks late.
    run->startSeconds = Clock::shared().monotonic();
    recordRun_ = run;
    recording_ = true;
    startTicks(run, true);
    return 0;
}

void AudioDeviceModule::startTicks(const std::shared_ptr<Run>& run, bool record) {
    if (Clock::shared().isVirtual()) {
        // scheduleNextTick needs this lock; it also makes an early tick wait until its id has been
        // stored.
        std::lock_guard lock(run->mu);
        scheduleNextTick(run, record);
        return;
    }
    run->ownThread = true;
    run->thread = startThread(record ? "audio.record" : "audio.playout", [this, run, record] {
        int error = 0;
        const auto raised = raiseCurrentThreadPriority(kTickThreadNice, &error);
        if (raised != RaisedPriority::realtime) {
            logInfo(kAudioDevicesTag, "{}: real-time priority refused ({}), {}",
                    record ? "recording" : "playout", std::strerror(error),
                    raised == RaisedPriority::nice ? "nice value raised" : "normal priority");
        }
        std::unique_lock lock(run->mu);
        while (!run->stopped) {
            // Deadlines count from the start, so a late tick is followed by the ones it held up.
            const double due = run->startSeconds + double(run->frames + 1) * kFrameSeconds;
            // With a start at 100.00 and 4 frames done, the next tick is due at 100.05. If the
            // clock already reads 100.08, the ticks for 100.05 to 100.08 run back to back and the
            // average rate holds.
            const double wait = due - Clock::shared().monotonic();
            if (wait > 0) {
                // The wait can end early through a stop or a spurious wakeup, so the loop checks
                // stopped and the deadline again.
                run->wake.wait_for(lock, std::chrono::duration<double>(wait));
                continue;
            }
            // The tick takes this same non-recursive mutex itself.
            lock.unlock();
            if (record) {
                recordTick(run);
            } else {
                playoutTick(run);
            }
            lock.lock();
        }
    });
}

// Virtual time only; called with the run's lock held.
void AudioDeviceModule::scheduleNextTick(const std::shared_ptr<Run>& run, bool record) {
    const double due = run->startSeconds + double(run->frames + 1) * kFrameSeconds;
    if (record) {
        run->scheduled = Clock::shared().scheduleAt(due, recordQueue_, [this, run] { recordTick(run); });
    } else {
        run->scheduled = Clock::shared().scheduleAt(due, playoutQueue_, [this, run] { playoutTick(run); });
    }
}

// Must not be reached from the run's own tick, for instance inside its callback, because it waits
// for that tick to end.
void AudioDeviceModule::stopTicks(const std::shared_ptr<Run>& run, bool record) {
    {
        std::lock_guard lock(run->mu);
        run->stopped = true;
        // Cancelling under the lock leaves no gap for a tick to schedule a successor: it either
        // stored its id before this or sees stopped.
        Clock::shared().cancel(run->scheduled);
    }
    run->wake.notify_all();
    if (run->thread.joinable()) {
        run->thread.join();
    } else {
        (record ? recordQueue_ : playoutQueue_)->sync([] {});  // a tick under way finishes first
    }
}

void AudioDeviceModule::recordTick(const std::shared_ptr<Run>& run) {
    std::vector<int16_t> frame(size_t(sampleRate_ / 100));
    {
        std::lock_guard lock(run->mu);
        if (run->stopped) return;
        // Position comes from the frame count: at 16000 Hz, the tick after 3 finished frames
        // covers samples 480 to 639.
        const int64_t first = run->frames * int64_t(frame.size());
        for (size_t i = 0; i < frame.size(); ++i) {
            const int64_t n = first + int64_t(i);
            if (!run->input.wavPath.empty()) {
                // Past its end the file is not repeated; the rest is silence.
                frame[i] = size_t(n) < run->fileSamples.size() ? run->fileSamples[size_t(n)] : 0;
            } else if (run->input.signal) {
                frame[i] = run->input.signal(n, sampleRate_);
            }
        }
        ++run->frames;
        if (!run->ownThread) scheduleNextTick(run, true);
    }
    // Called without the run's lock, so a slow callback does not block a stop from setting its
    // flag.
    if (Callback* callback = callback_) callback->RecordedDataIsAvailable(frame, sampleRate_);
}

int32_t AudioDeviceModule::StopRecording() {
    std::shared_ptr<Run> run;
    {
        std::lock_guard lock(mu_);
        // Taking the run out under mu_ makes a second stop find nothing and return 0. The wait
        // happens after mu_ is released, so a callback that needs mu_ can still finish.
        run = std::move(recordRun_);
        recording_ = false;
    }
    if (!run) return 0;
    stopTicks(run, true);
    return 0;
}

int32_t AudioDeviceModule::StartPlayout() {
    std::lock_guard lock(mu_);
    if (playing_) return 0;
    const auto devices = audioOutputDevices();
    if (playoutIndex_ >= devices.size()) return -1;
    auto run = std::make_shared<Run>();
    if (!devices[playoutIndex_].wavPath.empty()) {
        run->writer = std::make_unique<WavWriter>(devices[playoutIndex_].wavPath, sampleRate_, 1);
        // Unlike an unreadable input, an output file that cannot be opened fails the start, before
        // any playing state is set.
        if (!run->writer->ok()) return -1;
    }
    run->startSeconds = Clock::shared().monotonic();
    playoutRun_ = run;
    playing_ = true;
    startTicks(run, false);
    return 0;
}

void AudioDeviceModule::playoutTick(const std::shared_ptr<Run>& run) {
    {
        std::lock_guard lock(run->mu);
        if (run->stopped) return;
    }
    std::vector<int16_t> frame(size_t(sampleRate_ / 100));
    if (Callback* callback = callback_) callback->NeedMorePlayData(frame, sampleRate_);
    std::lock_guard lock(run->mu);
    // Checked again because a stop can arrive while the callback fills the frame; that frame is
    // then dropped, neither written nor counted.
    if (run->stopped) return;
    if (run->writer) run->writer->write(frame);
    ++run->frames;
    if (!run->ownThread) scheduleNextTick(run, false);
}

int32_t AudioDeviceModule::StopPlayout() {
    std::shared_ptr<Run> run;
    {
        std::lock_guard lock(mu_);
        run = std::move(playoutRun_);
        playing_ = false;
    }
    if (!run) return 0;
    stopTicks(run, false);
    std::lock_guard lock(run->mu);
    run->writer.reset();  // the WAV file is complete once playout stops
    return 0;
}

int32_t AudioDeviceModule::SetLoudspeakerStatus(bool enable) {
    std::lock_guard lock(lists().mu);
    // One flag for all modules in the process; it is only stored and reported, with no effect on
    // playout here.
    lists().loudspeaker = enable;
    logDebug(kAudioDevicesTag, "loudspeaker {}", enable ? "on" : "off");
    return 0;
}

bool AudioDeviceModule::GetLoudspeakerStatus() {
    std::lock_guard lock(lists().mu);
    return lists().loudspeaker;
}

}  // namespace platform
