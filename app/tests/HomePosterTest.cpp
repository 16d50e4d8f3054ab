// The class poster screen: the poster request, its layout, the poster from the loopback service
// and the sends to QQ and WeChat, also after a failed poster.
#include "app/home/OVBaseShareViewController.h"
#include "app/tests/HomeTestSupport.h"
#include "platform/device/CrashReporter.h"
#include "ui/tests/ViewSnapshot.h"

#include <set>

namespace orvi::test {
namespace {

class HomePosterTest : public HomeFixture {
protected:
    // A record with every field the request body draws on filled in. It is marked as a series, so
    // its chapter number 2 goes into the body unchanged.
    static OVRoomModel lesson() {
        OVRoomModel room;
        room.room_alias = "S3101";
        room.room_name = "Lesson 1";
        room.user_nickname = "Teacher";
        room.course_thumb_url = "https://img.example/cover.png";
        room.speaker_user_name = "Teacher";
        room.course_title = "Series course";
        room.course_is_series = 1;
        room.course_chapter_num = 2;
        room.course_chapter_start_time = 1798761600;
        room.course_chapter_end_time = 1798765200;
        room.course_introduce = "Three lessons";
        return room;
    }
    // The model is set before the screen is presented, because the poster request that follows
    // takes its body from it. The layout pass lets the caller read frames at once.
    std::shared_ptr<OVBaseShareViewController> present(const OVRoomModel& room) {
        auto poster = std::make_shared<OVBaseShareViewController>();
        poster->setModel(room);
        tabs->presentViewController(poster, false);
        window->layoutIfNeeded();
        return poster;
    }
};

TEST_F(HomePosterTest, TheBodyHasTheNineKeysWithEmptyTextsAndNumbers) {
    const auto body = OVBaseShareViewController::posterBody(lesson(), 4);
    EXPECT_EQ(body, (platform::Json{{"course_chapter_alias", "S3101"},
                                    {"user_url", "https://img.example/cover.png"},
                                    {"photo_id", 4},
                                    {"speaker_user_name", "Teacher"},
                                    {"series_course_title", "Series course"},
                                    {"course_chapter_num", 2},
                                    {"start_time", 1798761600},
                                    {"end_time", 1798765200},
                                    {"course_introduce", "Three lessons"}}));
    // With no series mark the chapter number is replaced: 7 in the record becomes 1 in the body.
    OVRoomModel single;
    single.course_chapter_num = 7;
    const auto bare = OVBaseShareViewController::posterBody(single, 1);
    EXPECT_EQ(bare["course_chapter_num"], 1) << "not a series";
    // Unset texts must still be sent, as empty strings and not as null.
    for (const char* key :
         {"course_chapter_alias", "user_url", "speaker_user_name", "series_course_title", "course_introduce"})
        EXPECT_EQ(bare[key], "") << key;
    // Unset times stay integers too; they must not turn into null or text.
    EXPECT_TRUE(bare["start_time"].is_number_integer());
    EXPECT_TRUE(bare["end_time"].is_number_integer());
}

TEST_F(HomePosterTest, ThePictureNumberTakesEveryValueFromOneToSixAndNoOther) {
    std::set<uint32_t> seen;
    // With six equally likely values, the chance that 600 draws miss one is about 6 × (5/6)^600,
    // far below 10^-40, so the test does not fail by luck. The range checks and a set of six
    // together prove that each number from 1 to 6 came up.
    for (int i = 0; i < 600; ++i) {
        const uint32_t id = OVBaseShareViewController::randomPhotoId();
        ASSERT_GE(id, 1u);
        ASSERT_LE(id, 6u);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 6u);
}

TEST_F(HomePosterTest, TheScreenShowsThePosterAndSendsItToQQAndWeChat) {
    // Started first so that log lines are recorded; the check near the end that none were written
    // would mean nothing otherwise.
    platform::CrashReporter::startWithAppId("crash-test");
    // Set before the screen is made, which hands this id to its QQ login.
    platform::Settings::shared().set("social", "qqAppId", "1107654321");
    auto poster = present(lesson());
    // Looked at before any waiting, because the HUD must be gone again once the poster has
    // arrived.
    EXPECT_FALSE(platform::ProgressHUD::HUDsForView(*poster->view()).empty())
        << "a HUD while the poster comes";
    ASSERT_TRUE(waitForRequest(Api::kPosterRequestPath, 0));
    EXPECT_EQ(lastBody(Api::kPosterRequestPath)["course_chapter_alias"], "S3101");
    ASSERT_TRUE(loopback::runUntil([&] { return poster->imgView()->image() != nullptr; }));
    settle();
    ASSERT_TRUE(poster->shareModel);
    // The address from the reply ends up in the share record, which the share buttons later send
    // from.
    EXPECT_EQ(poster->shareModel->room_img_url, api.baseUrl() + Api::kPosterPath);
    EXPECT_EQ(poster->shareModel->room_name, "Lesson 1");
    EXPECT_EQ(poster->shareModel->user_nickname, "Teacher");
    EXPECT_TRUE(platform::ProgressHUD::HUDsForView(*poster->view()).empty());

    // Three buttons of 60 take 180, and the rest is split into four equal gaps. At a width of 375
    // the gap is 48.75, so the buttons start at 48.75, 157.5 and 266.25.
    const double w = poster->view()->bounds().width(), h = poster->view()->bounds().height(),
                 gap = (w - 180) / 4;
    EXPECT_EQ(poster->backBtn()->frame(), (platform::Rect{20, 20, 44, 44}));
    EXPECT_EQ(poster->qqBtn()->frame(), (platform::Rect{gap, h - 10 - 82, 60, 82}));
    EXPECT_EQ(poster->weChatBtn()->frame(), (platform::Rect{2 * gap + 60, h - 10 - 82, 60, 120}));
    EXPECT_EQ(poster->circleFriendBtn()->frame(), (platform::Rect{3 * gap + 120, h - 10 - 82, 60, 82}));
    EXPECT_EQ(poster->imgView()->frame().minX(), 36);
    // The buttons start 92 above the bottom edge (82 + 10), so the poster ends 8 above them.
    EXPECT_EQ(poster->imgView()->frame().maxY(), h - 100);
    EXPECT_EQ(poster->imgView()->frame().minY(), poster->titleL()->frame().maxY() + 13);
    EXPECT_EQ(poster->titleL()->text(), "分享课堂");
    EXPECT_EQ(poster->titleL()->center().y, poster->backBtn()->center().y);
    EXPECT_EQ(poster->preferredStatusBarStyle(), platform::StatusBarStyle::LightContent);
    ViewSnapshot shot(*window, "home-poster");
    EXPECT_TRUE(shot.showsContent(*poster->imgView()));
    EXPECT_TRUE(shot.showsContent(*poster->titleL()));

    ASSERT_TRUE(poster->loginOAuth());
    EXPECT_EQ(poster->loginOAuth()->appId(), "1107654321");
    // A completed login must lead to one request for the user's details.
    poster->loginOAuth()->completeLogin("qq-token");
    EXPECT_EQ(platform::TencentOAuth::userInfoRequests(), 1);

    platform::touch::tap(*poster->qqBtn());
    platform::touch::tap(*poster->weChatBtn());
    platform::touch::tap(*poster->circleFriendBtn());
    // The sends do not finish within the taps, so the test waits for all three: one to QQ, two to
    // WeChat.
    ASSERT_TRUE(loopback::runUntil([] {
        return platform::QQApiInterface::sentMessages().size() == 1 &&
               platform::WXApi::sentMessages().size() == 2;
    }));
    const auto qq = platform::QQApiInterface::sentMessages().front();
    // The format is read from the bytes themselves: what goes to QQ is a JPEG, and the same bytes
    // serve as its preview.
    EXPECT_EQ(platform::Image::sniffFormat(qq.message->data), platform::ImageFormat::Jpeg);
    EXPECT_EQ(qq.message->data, qq.message->previewImageData);
    EXPECT_EQ(qq.message->title, "");
    const auto wx = platform::WXApi::sentMessages();
    // The messages stand in the order of the taps: scene 0 from the WeChat button, scene 1 from
    // the circle of friends.
    EXPECT_EQ(wx[0].scene, 0);
    EXPECT_EQ(wx[1].scene, 1);
    EXPECT_FALSE(std::get<platform::WXImageObject>(wx[0].message.mediaObject).imageData.empty());
    EXPECT_TRUE(platform::CrashReporter::recordedLogLines().empty()) << "nothing missing, nothing logged";

    platform::touch::tap(*poster->backBtn());
    settle();
    EXPECT_EQ(tabs->presentedViewController(), nullptr);
}

TEST_F(HomePosterTest, APosterReplyWithoutAnAddressLeavesThePosterEmptyAndTheSharesFallBack) {
    platform::CrashReporter::startWithAppId("crash-test");
    // Three ways to have no usable address: the key is missing, its value is a number, or it is
    // text with a file scheme.
    for (const platform::Json& reply : {platform::Json{{"errorcode", 0}}, platform::Json{{"Android", 12}},
                                        platform::Json{{"Android", "file:///x.png"}}}) {
        SCOPED_TRACE(reply.dump());
        // The sent lists outlive a round. Without the resets the waits below would be met by the
        // last round's messages. The installed flags are set again after each reset.
        platform::WXApi::reset();
        platform::WXApi::setWXAppInstalled(true);
        platform::QQApiInterface::reset();
        platform::QQApiInterface::setQQInstalled(true);
        api.server().on("POST", Api::kPosterRequestPath, loopback::Reply::json(reply));
        // Counted before the screen appears, so that the wait is for this round's request and not
        // an earlier one.
        const size_t before = requestsTo(Api::kPosterRequestPath);
        auto poster = present(lesson());
        ASSERT_TRUE(waitForRequest(Api::kPosterRequestPath, before));
        // No picture is expected, so there is nothing to wait for; a fixed pause gives a wrong one
        // time to appear.
        settle(0.3);
        EXPECT_EQ(poster->imgView()->image(), nullptr);
        EXPECT_TRUE(platform::ProgressHUD::HUDsForView(*poster->view()).empty());
        poster->qqBtnAction();
        poster->weChatBtnAction();
        ASSERT_TRUE(loopback::runUntil([] {
            return !platform::QQApiInterface::sentMessages().empty() &&
                   !platform::WXApi::sentMessages().empty();
        }));
        // The share still goes out, with empty picture data; WeChat also gets the logo as its
        // thumbnail.
        EXPECT_TRUE(platform::QQApiInterface::sentMessages().front().message->data.empty());
        const auto wx = platform::WXApi::sentMessages().front();
        EXPECT_TRUE(std::get<platform::WXImageObject>(wx.message.mediaObject).imageData.empty());
        EXPECT_TRUE(isNamedImage(wx.message.thumbImage, "icon_logo"));
        // Taken down so that the next round can present its own screen.
        tabs->dismissViewController(false);
        settle(0.1);
    }
    // Looks through the entries of all three rounds together: at least one that names the missing
    // address must be at error level.
    bool errorLevel = false;
    for (const auto& e : platform::CrashReporter::recordedEntries())
        if (e.line.find("self.shareModel.room_img_url") != std::string::npos)
            errorLevel = errorLevel || e.level == platform::LogLevel::Error;
    EXPECT_TRUE(errorLevel);
}

}  // namespace
}  // namespace orvi::test
