#include "platform/av/AudioDevices.h"

#include "platform/av/WavFile.h"
#include "platform/core/Thread.h"
#include "testing/Fixtures.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace platform;

namespace {

// What the first few calls of each direction saw of the thread they ran on.
class ThreadProbe : public AudioDeviceModule::Callback {
public:
    struct Seen {
        std::string name;
        int policy = -1;
        int nice = 0;
    };
    std::promise<Seen> recorded, played;
    std::atomic<int> records{0}, playouts{0};

    void RecordedDataIsAvailable(std::span<const int16_t>, int) override {
        if (++records == 3) recorded.set_value(here());
    }
    void NeedMorePlayData(std::span<int16_t>, int) override {
        if (++playouts == 3) played.set_value(here());
    }

private:
    static Seen here() {
        return {currentThreadName(), sched_getscheduler(0),
                getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()))};
    }
};

// The threads of this process with the given name, as the kernel lists them.
int threadsNamed(const std::string& name) {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) ++count;
    }
    return count;
}

// A device's audio runs on a thread of its own at raised priority, so a loaded pool cannot hold up
// the microphone or the speaker.
TEST(AudioDevicesTest, InRealTimeEachDirectionTicksOnItsOwnRaisedThread) {
    // What this process is allowed: asked once on a scratch thread.
    RaisedPriority allowed = RaisedPriority::none;
    std::thread([&] { allowed = raiseCurrentThreadPriority(-10); }).join();

    ThreadProbe probe;
    auto recorded = probe.recorded.get_future();
    auto played = probe.played.get_future();
    {
        AudioDeviceModule device(16000);
        device.RegisterCallback(&probe);
        ASSERT_EQ(device.StartRecording(), 0);
        ASSERT_EQ(device.StartPlayout(), 0);
        ASSERT_EQ(recorded.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        ASSERT_EQ(played.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(threadsNamed("audio.record"), 1);
        EXPECT_EQ(threadsNamed("audio.playout"), 1);
        device.StopRecording();
        device.StopPlayout();
        // A stop returns once its thread has ended: nothing ticks into a module that is gone.
        EXPECT_EQ(threadsNamed("audio.record"), 0);
        EXPECT_EQ(threadsNamed("audio.playout"), 0);
    }

    const ThreadProbe::Seen r = recorded.get(), p = played.get();
    EXPECT_EQ(r.name, "audio.record");
    EXPECT_EQ(p.name, "audio.playout");
    for (const auto& seen : {r, p}) {
        switch (allowed) {
            case RaisedPriority::realtime:
                EXPECT_EQ(seen.policy, SCHED_FIFO) << seen.name;
                break;
            case RaisedPriority::nice:
                EXPECT_EQ(seen.nice, -10) << seen.name;
                break;
            case RaisedPriority::none:
                break;
        }
    }
}

class Counter : public AudioDeviceModule::Callback {
public:
    std::vector<int16_t> recorded;
    int16_t next = 0;
    void RecordedDataIsAvailable(std::span<const int16_t> samples, int) override {
        recorded.insert(recorded.end(), samples.begin(), samples.end());
    }
    void NeedMorePlayData(std::span<int16_t> samples, int) override {
        for (auto& s : samples) s = next++;
    }
};

class AudioDevicesVirtualTest : public orvi::loopback::VirtualClockTest {};

// Under a virtual clock the frames follow the clock exactly: 10 ms each, the signal continuous
// across frames, and the playout file holds what the callback gave.
TEST_F(AudioDevicesVirtualTest, FramesFollowTheVirtualClock) {
    const auto dir = std::filesystem::temp_directory_path() / ("orvi-audio-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto inputs = audioInputDevices();
    const auto outputs = audioOutputDevices();
    setAudioInputDevices({{"Ramp", "ramp", "", [](int64_t n, int) { return int16_t(n); }}});
    setAudioOutputDevices({{"File", "file", (dir / "out.wav").string()}});

    Counter counter;
    {
        AudioDeviceModule device(16000);
        device.RegisterCallback(&counter);
        ASSERT_EQ(device.StartRecording(), 0);
        ASSERT_EQ(device.StartPlayout(), 0);
        advance(0.05);
        device.StopRecording();
        device.StopPlayout();
        advance(0.05);  // nothing ticks after a stop
    }
    setAudioInputDevices(inputs);
    setAudioOutputDevices(outputs);

    ASSERT_EQ(counter.recorded.size(), 5u * 160);
    for (size_t i = 0; i < counter.recorded.size(); ++i) ASSERT_EQ(counter.recorded[i], int16_t(i)) << i;
    const auto wav = readWav((dir / "out.wav").string());
    ASSERT_TRUE(wav);
    ASSERT_EQ(wav->samples.size(), 5u * 160);
    for (size_t i = 0; i < wav->samples.size(); ++i) ASSERT_EQ(wav->samples[i], int16_t(i)) << i;
    std::filesystem::remove_all(dir);
}

}  // namespace
