// What the role controllers' board tests share: a role's controller presented in the loopback room
// with a driven member already there, document windows opened in it, page messages posted to a
// web view, and what the driven member received.
#pragma once

#include "live/room/InteractiveViewController.h"
#include "live/tests/LiveRoomFixture.h"
#include "platform/av/FakePlayer.h"
#include "platform/core/RunLoop.h"
#include "platform/web/WebViewTesting.h"
#include "sdk/OrviSDKManager.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace orvi::test {

inline constexpr uint8_t kPkgPush = 114;

class RoleRoomTest : public LiveRoomTest {
protected:
    void SetUp() override {
        LiveRoomTest::SetUp();
        ASSERT_TRUE(roomTestSession().saveRoot());
        watcher = std::make_unique<RoomMember>(service->rooms(), kRoom, 2, "watcher");
    }
    void TearDown() override {
        watcher.reset();
        LiveRoomTest::TearDown();
    }

    // The controller presented and logged into the room, its main view of the given user type.
    template <class Controller>
    std::shared_ptr<Controller> enter(int64_t role, int64_t userType) {
        auto room = std::make_shared<Controller>(roleStart(role));
        screen->presentViewController(room, false);
        // Laid out before the room login answers, as a screen is on a device.
        room->view()->layoutIfNeeded();
        EXPECT_TRUE(runUntil([&] { return room->hasEnteredRoom(); }));
        platform::RunLoop::main().drain();
        room->interactiveView()->setInteractiveUserType(userType);
        return room;
    }
    // A document window opened in the room, its page loaded.
    static OVNewInteractiveView::Window open(InteractiveViewController& room, const std::string& id) {
        OVHtmlPptModel record;
        record.ID = id;
        record.url = "https://d.example/" + id;
        record.view = OVHtmlPptModel::kViewOpen;
        record.docName = "讲义";
        room.interactiveView()->addFile(record);
        auto window = room.interactiveView()->searchFileView(id);
        platform::RunLoop::main().drain();
        EXPECT_TRUE(window && scripted(window->webView())->simulateLoadFinished());
        return window;
    }
    static void post(const std::shared_ptr<platform::WebView>& web, const platform::Json& body) {
        ASSERT_TRUE(scripted(web)->simulateScriptMessage("orvi", body)) << body.dump();
        platform::RunLoop::main().drain();
    }
    // The messages of the classroom messages of that type the watcher received, in order.
    std::vector<std::string> rpcs(int64_t type) const {
        std::vector<std::string> out;
        for (const auto& rpc : watcher->received(kRpcPush))
            if (rpc.value("type", int64_t{0}) == type) out.push_back(rpc.value("message", ""));
        return out;
    }
    // The bodies of the packages the watcher received, in order.
    std::vector<std::string> packages() const {
        std::vector<std::string> out;
        for (const auto& pkg : watcher->received(kPkgPush)) out.push_back(pkg.value("body", ""));
        return out;
    }

    // The messages of the records of one type the log collector accepted (an accepted upload
    // takes its records out of the file).
    std::vector<std::string> uploadedRecordsOf(int type) const {
        std::vector<std::string> out;
        for (const auto& record : collector->records())
            if (record.value("type", 0) == type) out.push_back(record.value("msg", ""));
        return out;
    }

    std::unique_ptr<RoomMember> watcher;
    // Courseware players get scripted media: no test loads a page's media from the network.
    platform::FakePlayerItemMaker fakeMedia;
};

}  // namespace orvi::test
