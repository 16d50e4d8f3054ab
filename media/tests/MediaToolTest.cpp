/*
 * Checks the media tool's keep-awake timer, its capture permission checks and requests, and its
 * link to the system settings, against simulated platform services. The tests put a state into the
 * shared application, capture access and device objects, call the tool, and read the outcome back
 * from those objects or from the captured log. These objects outlive a single test, so the fixture
 * resets them around each one. Timer tests move time with advance instead of sleeping, while the
 * request test waits on promises because its answers arrive on another thread.
 */
#include "media/OrviMediaTool.h"
#include "platform/av/CaptureAccess.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/device/Device.h"
#include "platform/ui/Application.h"
#include "testing/Fixtures.h"

#include <future>
#include <gtest/gtest.h>

using platform::Application;
using platform::CaptureAccess;
using platform::CaptureMediaType;
using CaptureStatus = platform::CaptureAuthorizationStatus;

namespace {

class MediaToolTest : public orvi::loopback::VirtualClockTest {
protected:
    // The base is set up first and torn down last, so the resets run while its clock is in place.
    void SetUp() override {
        VirtualClockTest::SetUp();
        Application::shared().reset();
        CaptureAccess::reset();
    }
    void TearDown() override {
        CaptureAccess::reset();
        Application::shared().reset();
        platform::Device::current().reset();
        VirtualClockTest::TearDown();
    }
};

// Counts the flag's turns off-and-on by watching it between ticks.
TEST_F(MediaToolTest, KeepAwakeTimerNudgesTheFlagEveryTwentySecondsUntilEnded) {
    auto& app = Application::shared();
    // Starts from a cleared flag, so finding it set later proves that a tick came.
    app.setIdleTimerDisabled(false);
    auto tool = OrviMediaTool::create();
    tool->startIdleTimer();
    ASSERT_TRUE(tool->stayAliveTimer());
    EXPECT_DOUBLE_EQ(tool->stayAliveTimer()->interval(), 20.0);
    // 19.9 s stay just short of the interval and the next 0.2 s reach 20.1, so exactly one tick
    // falls between the two checks.
    advance(19.9);
    EXPECT_FALSE(app.isIdleTimerDisabled());
    advance(0.2);
    EXPECT_TRUE(app.isIdleTimerDisabled());  // turned off and at once on again

    // A second start replaces the timer rather than leaving two running.
    auto first = tool->stayAliveTimer();
    tool->startIdleTimer();
    // The shared pointer taken before the second start keeps the old timer reachable, so its state
    // can be read after the tool has let go of it.
    EXPECT_FALSE(first->isValid());

    tool->endIdleTimer();
    EXPECT_FALSE(tool->stayAliveTimer());
    EXPECT_FALSE(app.isIdleTimerDisabled());
    // Three intervals long: a timer still running would have set the flag again.
    advance(60);
    EXPECT_FALSE(app.isIdleTimerDisabled());

    // Ending without a running timer still clears the flag.
    OrviMediaTool::setidleTimer(true);
    tool->endIdleTimer();
    EXPECT_FALSE(app.isIdleTimerDisabled());
}

TEST_F(MediaToolTest, ADroppedToolStopsItsTimer) {
    auto tool = OrviMediaTool::create();
    tool->startIdleTimer();
    // A weak pointer watches the timer without keeping it alive, which would distort the test.
    std::weak_ptr<platform::Timer> timer = tool->stayAliveTimer();
    tool.reset();
    // Cleared after the tool is gone, because starting or ticking may have set it; in the 40 s
    // that follow a surviving timer would tick twice and set it again.
    Application::shared().setIdleTimerDisabled(false);
    advance(40);
    EXPECT_FALSE(Application::shared().isIdleTimerDisabled());
    auto held = timer.lock();
    // The timer may be destroyed or merely invalidated while something else still holds it; either
    // counts as stopped.
    EXPECT_TRUE(!held || !held->isValid());
}

TEST_F(MediaToolTest, PermissionChecksFollowTheStatusAndLogWhy) {
    struct Case {
        CaptureStatus status;
        bool allowed;
        const char* audioLine;
        const char* videoLine;
    };
    // An undecided status counts as allowed, with the same log line for both media. Restricted and
    // denied share one line per medium and differ only in the number the status methods return.
    const Case cases[] = {
        {CaptureStatus::NotDetermined, true, "第一次询问授权放过", "第一次询问授权放过"},
        {CaptureStatus::Restricted, false, "麦克风访问受限", "摄像头访问受限"},
        {CaptureStatus::Denied, false, "麦克风访问受限", "摄像头访问受限"},
        {CaptureStatus::Authorized, true, "麦克风可以使用", "摄像头可以使用"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        CaptureAccess::setAuthorizationStatus(CaptureMediaType::Audio, c.status);
        // The round before left its own status on video. Putting it back makes the later check for
        // 0 meaningful: in the last round audio reads 3 while video still reads 0.
        CaptureAccess::setAuthorizationStatus(CaptureMediaType::Video, CaptureStatus::NotDetermined);
        {
            // The braces end this capture before the video check. In the undecided case both lines
            // have the same text, so with one shared capture the audio line would satisfy the
            // video check too.
            platform::ScopedLogCapture log;
            EXPECT_EQ(OrviMediaTool::AVMediaTypeAudioPermission(), c.allowed);
            EXPECT_TRUE(log.contains(c.audioLine));
        }
        EXPECT_EQ(OrviMediaTool::AVMediaTypeAudioStatus(), static_cast<int>(c.status));
        EXPECT_EQ(OrviMediaTool::AVMediaTypeVideoStatus(), 0);  // audio only was set

        CaptureAccess::setAuthorizationStatus(CaptureMediaType::Video, c.status);
        platform::ScopedLogCapture log;
        EXPECT_EQ(OrviMediaTool::AVMediaTypeVideoPermission(), c.allowed);
        EXPECT_TRUE(log.contains(c.videoLine));
    }
}

TEST_F(MediaToolTest, RequestsAskThePlatformAndAnswerOffTheMainThread) {
    // Only the camera is told to refuse; the microphone keeps its answer from the reset, which the
    // results below show to be a grant.
    CaptureAccess::setPromptAnswer(CaptureMediaType::Video, CaptureAccess::Answer::Deny);
    std::promise<std::pair<bool, bool>> camera, microphone;
    // The callback writes to a local promise by reference; the get() calls below hold the test
    // until both answers are in, so the promises outlive their callbacks.
    OrviMediaTool::requestCaptureDevicePermission([&](bool granted) {
        camera.set_value({granted, platform::RunLoop::isMainThread()});
    });
    OrviMediaTool::requestMicrophonePermission([&](bool granted) {
        microphone.set_value({granted, platform::RunLoop::isMainThread()});
    });
    // The second value tells whether the callback ran on the main thread, so false is expected for
    // both, whatever the answer.
    EXPECT_EQ(camera.get_future().get(), std::make_pair(false, false));
    EXPECT_EQ(microphone.get_future().get(), std::make_pair(true, false));
    // The answer is kept as the new status: 2 after the refusal, 3 after the grant.
    EXPECT_EQ(OrviMediaTool::AVMediaTypeVideoStatus(), 2);
    EXPECT_EQ(OrviMediaTool::AVMediaTypeAudioStatus(), 3);

    OrviMediaTool::requestMicrophonePermission(nullptr);                // no callback: asks all the same
    EXPECT_EQ(CaptureAccess::promptCount(CaptureMediaType::Audio), 1);  // decided: no second prompt
}

TEST_F(MediaToolTest, SettingsLinkOpensOnlyOnSystemsThatHaveIt) {
    struct Case {
        const char* version;
        bool settingsOpenable;
        bool opened;
    };
    // 8.0 opens and 7.1 does not. The 13 rows also rule out comparing versions as text, where
    // "13.0" sorts before "8.0". An empty version opens nothing, and the last row has a recent
    // system whose link cannot be opened.
    const Case cases[] = {
        {"13.0", true, true}, {"8.0", true, true}, {"13.0.1", true, true},
        {"7.1", true, false}, {"", true, false},   {"13.0", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        auto& app = Application::shared();
        // Without the reset, links opened in earlier rows would still be in the list compared
        // below.
        app.reset();
        platform::Device::current().setSystemVersion(c.version);
        app.setCanOpenScheme("app-settings", c.settingsOpenable);
        OrviMediaTool::linkAppSettings();
        const std::vector<std::string> expected =
            c.opened ? std::vector<std::string>{platform::kApplicationOpenSettingsURLString}
                     : std::vector<std::string>{};
        EXPECT_EQ(app.openedURLs(), expected);
    }
}

}  // namespace
