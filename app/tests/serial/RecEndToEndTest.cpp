// The recordings on the real engine: an HLS recording made by the ffmpeg tool, served and listed
// by the loopback API, opened from a class row's road into the list and played: it becomes ready,
// seeks, plays at x 2.0 and ends, storing position 0. A position stored by another process is
// where the next opening resumes. Waits on states, in real time.
#include "app/common/OVChangeLogoManager.h"
#include "app/common/OVNavigationController.h"
#include "app/rooms/OVPlayerViewController.h"
#include "app/rooms/OVRecordingManagerViewController.h"
#include "app/rooms/RecordingsRoad.h"
#include "foundation/session/RootClass.h"
#include "platform/net/Settings.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"
#include "testing/MediaClips.h"
#include "testing/loopback/ApiService.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace orvi::test {
namespace {

using Api = loopback::ApiService;
constexpr const char* kRecStoreEnv = "ORVI_REC_E2E_POSITION";  // the address, for the writer
constexpr const char* kRecHomeEnv = "ORVI_REC_E2E_HOME";       // the first process's home

void recSignIn(const Api& api) {
    RootClass session;
    session.token = api.account().token;
    session.device = "device-1";
    session.user_id = api.account().userId;
    RootClass::adepte(session);
    ASSERT_TRUE(session.saveRoot());
}

// The second process: stores 2.7 s for the address it is given, as a closing player would.
TEST(RecEndToEnd, WriterProcess) {
    const char* url = std::getenv(kRecStoreEnv);
    const char* home = std::getenv(kRecHomeEnv);
    if (!url || !home) GTEST_SKIP() << "run by RecEndToEnd.PlaysSeeksEndsAndResumesAcrossProcesses";
    // The first process's sandbox: its session and its documents.
    setenv("ORVI_HOME", home, 1);
    platform::Settings::shared().reload();
    auto screen = std::make_shared<OVPlayerViewController>();
    screen->videoURL = std::string(url);
    screen->currentTime(2.7f);
    ASSERT_TRUE(screen->storedRecord());
}

TEST(RecEndToEnd, PlaysSeeksEndsAndResumesAcrossProcesses) {
    const auto dir = std::filesystem::temp_directory_path() / ("rec-e2e-" + std::to_string(::getpid()));
    ASSERT_TRUE(makeClip(dir / "index.m3u8", {.seconds = 6, .size = "320x180"},
                         "-f hls -hls_time 2 -hls_playlist_type vod -hls_segment_filename '" +
                             (dir / "seg%d.ts").string() + "' "));
    Api api;
    api.useAsApiBase();
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        api.server().serveFile(
            "/rec/" + entry.path().filename().string(), readFileBytes(entry.path()),
            entry.path().extension() == ".m3u8" ? "application/vnd.apple.mpegurl" : "video/mp2t");
    std::filesystem::remove_all(dir);
    const std::string playlist = api.server().url("/rec/index.m3u8");
    api.setRecordings("2048", {{{"_id", "r1"}, {"start_record", 1500000000}, {"record_m3u8", playlist}}});
    recSignIn(api);
    OVChangeLogoManager::shareInstance().setIsChange(false);

    auto window = platform::Window::create();
    window->makeKeyAndVisible();
    auto home = std::make_shared<platform::ViewController>();
    window->setRootViewController(OVNavigationController::create(home));
    OVRoomModel room;
    room.room_id = "2048";
    room.room_name = "Demo class";
    RecordingsRoad::pushRecordVC(home, room, 1, RecordingsRoad::Opener::HomeTab);
    auto list = std::dynamic_pointer_cast<OVRecordingManagerViewController>(
        home->navigationController()->topViewController());
    ASSERT_TRUE(list);
    ASSERT_TRUE(loopback::runUntil([&] { return list->dataArr().size() == 1; }, 10));

    // Played from its row: ready, a seek to the middle, x 2.0, the end.
    list->tableView()->tapRow({0, 0});
    auto player = std::dynamic_pointer_cast<OVPlayerViewController>(list->presentedViewController());
    ASSERT_TRUE(player);
    auto video = player->videoView();
    ASSERT_TRUE(loopback::runUntil([&] { return video->state() == OVVideoViewStatePlaying; }, 20));
    ASSERT_TRUE(loopback::runUntil([&] { return video->total() > 5; }, 10));
    EXPECT_EQ(video->endTimeLabel()->text(), "/00:06");
    video->progressSlider()->sendActionsForControlEvents(platform::ControlEventTouchDown);
    video->progressSlider()->setValue(0.5);
    video->progressSlider()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    ASSERT_TRUE(
        loopback::runUntil([&] { return video->player() && video->player()->currentTime() >= 3; }, 10));
    platform::touch::tap(*video->rateButton());
    ASSERT_TRUE(video->rateSelectView());
    window->layoutIfNeeded();
    platform::touch::tap(*video->rateSelectView()->btnArr()[3]);
    EXPECT_DOUBLE_EQ(video->player()->rate(), 2.0);
    ASSERT_TRUE(loopback::runUntil([&] { return !video->player(); }, 20));  // ended and reset
    ASSERT_TRUE(player->storedRecord());
    EXPECT_EQ(player->storedRecord()->currentTime, 0);
    EXPECT_EQ(video->rateButton()->titleForState(platform::ControlStateNormal), "x 2.0");
    player->back();
    ASSERT_TRUE(loopback::runUntil([&] { return !list->presentedViewController(); }, 5));

    // Another process stores a position; the next opening resumes there (whole seconds).
    const std::string command = std::string(kRecStoreEnv) + "='" + *player->videoURL + "' " + kRecHomeEnv +
                                "='" + std::getenv("ORVI_HOME") + "' /proc/" + std::to_string(::getpid()) +
                                "/exe --gtest_filter=RecEndToEnd.WriterProcess";
    ASSERT_EQ(std::system(command.c_str()), 0);
    list->tableView()->tapRow({0, 0});
    auto again = std::dynamic_pointer_cast<OVPlayerViewController>(list->presentedViewController());
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->storedRecord());
    EXPECT_FLOAT_EQ(again->storedRecord()->currentTime, 2.7f);
    ASSERT_TRUE(
        loopback::runUntil([&] { return again->videoView()->state() == OVVideoViewStatePlaying; }, 20));
    ASSERT_TRUE(loopback::runUntil(
        [&] { return again->videoView()->seekTime == 0 && again->videoView()->player()->currentTime() >= 2; },
        10));
    again->back();
}

}  // namespace
}  // namespace orvi::test
