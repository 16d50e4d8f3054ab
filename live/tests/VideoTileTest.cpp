/*
 * Binds member statuses to a video tile, lays it out, drags it with a simulated finger and checks
 * what it shows and reports. The fixture puts a 160 by 90 tile into a room view of 812 by 375 and
 * collects the tile's move-end calls in ends and its notifications in posts. After a release the
 * animation moves on when a test advances the virtual clock, so checks before and after advance
 * see different states. The avatar test works without the fixture and waits for loads from a
 * loopback server.
 */
#include "foundation/tools/UIImage+Util.h"
#include "live/room/OVLiveSubView.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/device/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchSimulator.h"
#include "testing/Fixtures.h"
#include "testing/loopback/HttpServer.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::Color;
using platform::Json;
using platform::Rect;

// The defaults, no privilege and video type 3, give a tile that shows its video without the
// placeholder, so a test names just what it changes. Type 1 brings up the placeholder.
std::shared_ptr<OrviStatus> memberStatus(const std::string& nickname, std::string avatar,
                                         Json privilege = Json(), int32_t videoType = 3) {
    auto status = std::make_shared<OrviStatus>();
    status->status_id = "s-" + nickname;
    status->user_extend.user_id = "7";
    status->user_extend.user_nickname = nickname;
    status->user_extend.user_avatar = std::move(avatar);
    status->user_extend.privilege = std::move(privilege);
    status->stream_info.video_type = videoType;
    return status;
}

// Compares encoded pictures, so two separate copies of one image count as equal. False when either
// image is missing, which keeps a null from matching a null.
bool sameTileImage(const std::shared_ptr<platform::Image>& shown, const char* libraryName) {
    auto expected = Util::setImageName(libraryName);
    return shown && expected && shown->pngData() == expected->pngData();
}

// SetUp registers callbacks that capture this and changes the screen shared by the whole process,
// so TearDown has to undo both before the next test.
class VideoTileTest : public orvi::loopback::VirtualClockTest {
protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        platform::Screen::main().setOrientation(platform::InterfaceOrientation::LandscapeRight);
        room->addSubview(tile);
        tile->setFrame({0, 200, 160, 90});
        tile->setMoveEndBlock([this](OVBaseTouchView& v, Rect moved, Rect reference) {
            EXPECT_EQ(&v, tile.get());
            ends.push_back({moved, reference});
        });
        for (const char* name : {OVLiveSubView::kTranslationNotification, OVLiveSubView::kAddBackNotification,
                                 OVLiveSubView::kMovedOutNotification}) {
            // Each name gets its own observer, but all append to one list, so tests can check the
            // order of the posts. The posted object holds a shared pointer to the tile itself.
            tokens.push_back(platform::NotificationCenter::defaultCenter().addObserverForName(
                name, {}, nullptr, [this](const platform::Notification& n) {
                    auto* posted = n.object.as<std::shared_ptr<OVLiveSubView>>();
                    EXPECT_TRUE(posted && posted->get() == tile.get());
                    EXPECT_TRUE(n.userInfo.empty());
                    posts.push_back(n.name);
                }));
        }
    }
    void TearDown() override {
        // The observers hold a pointer to this fixture; left in the shared center they could be
        // called after it is gone.
        for (auto t : tokens) platform::NotificationCenter::defaultCenter().removeObserver(t);
        platform::Device::current().setIdiom(platform::DeviceIdiom::Phone);
        platform::Screen::main().reset();
        VirtualClockTest::TearDown();
    }
    // Drags the tile so that the ghost's top ends at `top`, the last move going in the direction
    // asked (up, down or still), and lifts the finger.
    enum class Last { Up, Down, Still };
    // The finger lands at y 245, which must hit the tile. With the tile's top at 200 it sits 45
    // below that edge, so the ghost's top is the finger's y less 45: for a top of 86 the finger
    // ends at 131.
    void dragTo(double top, Last last) {
        auto finger = platform::touch::Finger::down(*room, {80, 245});
        const double base = 245 - tile->frame().y();
        // Going down to 330 first puts the ghost's top at 285, the lowest place for a height of 90
        // in a room of 375, so the move to a target above that goes upward.
        if (last == Last::Up) {
            finger.moveTo({80, 330});  // the ghost at the bottom edge
            finger.moveTo({80, base + top});
        } else {
            // A first stop with the ghost at 15 makes the next move go downward, provided top is
            // greater than 15.
            finger.moveTo({80, base + 15});
            finger.moveTo({80, base + top});
            if (last == Last::Still) finger.moveTo({80, base + top});
        }
        finger.up();
    }

    struct End {
        Rect moved, reference;
    };
    std::shared_ptr<platform::View> room = platform::View::create({0, 0, 812, 375});
    std::shared_ptr<OVLiveSubView> tile = std::make_shared<OVLiveSubView>();
    std::vector<End> ends;
    std::vector<std::string> posts;
    std::vector<platform::NotificationCenter::Token> tokens;
};

// In this table only the value 1 in person_video_hide hides the video: 2, a missing privilege and
// values of the wrong kind leave it on. Audio only also keeps the video area, with the placeholder
// laid over it.
TEST_F(VideoTileTest, BindingChoosesVideoOrAvatarByPrivilegeAndAvatarText) {
    struct Case {
        const char* what;
        Json privilege;
        std::string avatar;
        int32_t videoType;
        bool video;
        const char* headImage;  // library image
        bool placeholder;
    } cases[] = {
        {"hide 0", Json{{"person_video_hide", 0}}, "", 3, true, "默认头像-大", false},
        {"hide 1", Json{{"person_video_hide", 1}}, "", 3, false, "默认头像-大", false},
        {"hide 2", Json{{"person_video_hide", 2}}, "", 3, true, "默认头像-大", false},
        {"no privilege", Json(), "", 3, true, "默认头像-大", false},
        {"privilege as text", Json(R"({"person_video_hide":1})"), "", 2, false, "默认头像-大", false},
        {"privilege of wrong type", Json{{"person_video_hide", Json::array({1})}}, "", 3, true, "默认头像-大",
         false},
        {"privilege not a record", Json(7), "", 3, true, "默认头像-大", false},
        {"audio only", Json(), "", 1, true, "默认头像-大", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tile for each case, since a rebound tile keeps parts of its earlier binding, such
        // as the old render view.
        auto t = std::make_shared<OVLiveSubView>();
        t->setStream(memberStatus("王小明", c.avatar, c.privilege, c.videoType));
        EXPECT_EQ(!t->contentView()->isHidden(), c.video);
        EXPECT_EQ(!t->bottomView()->isHidden(), c.video);
        EXPECT_EQ(!t->headImg()->isHidden(), !c.video);
        EXPECT_EQ(!t->voiceImg()->isHidden(), !c.video);
        EXPECT_TRUE(sameTileImage(t->headImg()->image(), c.headImage));
        // The placeholder's view can exist without being in use, so being attached to the video
        // area is what counts as shown.
        const bool placeholderShown = t->defaultImage() && t->defaultImage()->superview() == t->contentView();
        EXPECT_EQ(placeholderShown, c.placeholder);
        if (c.placeholder) {
            EXPECT_TRUE(sameTileImage(t->defaultImage()->image(), "Bitmap"));
            EXPECT_EQ(t->contentView()->subviews().back(), t->defaultImage());
        }
    }
}

TEST_F(VideoTileTest, RenderViewAndPlaceholderFillTheVideoAreaAndRebindingDropsThePlaceholder) {
    auto status = memberStatus("李", "", Json(), 1);
    status->view = platform::View::create();
    tile->setStream(status);
    tile->setFrame({0, 0, 100, 100});
    tile->layoutIfNeeded();
    EXPECT_EQ(status->view->superview(), tile->contentView());
    EXPECT_EQ(status->view->frame(), tile->contentView()->bounds());
    EXPECT_EQ(tile->defaultImage()->frame(), tile->contentView()->bounds());
    EXPECT_EQ(tile->contentView()->subviews().back(), tile->defaultImage());  // above the video

    tile->setStream(memberStatus("李", "", Json(), 3));
    EXPECT_FALSE(tile->defaultImage()->superview());
    EXPECT_EQ(status->view->superview(), tile->contentView());  // the old render view stays

    // Nothing to bind: the tile keeps what it has.
    platform::ScopedLogCapture log;
    tile->setStream(nullptr);
    EXPECT_TRUE(tile->stream());
    EXPECT_TRUE(log.contains("no status"));
}

TEST(VideoTileAvatar, FromAUrlShowsOnceLoadedAndADeadUrlLeavesItEmpty) {
    orvi::loopback::HttpServer server;
    for (const char* path : {"/face.png", "/late.png"}) {
        server.serveFile(path, Util::imageWithColor(Color::blue(), platform::Size{8, 8})->pngData(),
                         "image/png");
    }

    auto shown = std::make_shared<OVLiveSubView>();
    shown->setStream(memberStatus("甲乙", server.url("/face.png")));
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return shown->headImg()->image() != nullptr; }));
    EXPECT_EQ(shown->headImg()->image()->pixelAt(0, 0), Color::blue());

    auto dead = std::make_shared<OVLiveSubView>();
    dead->setStream(memberStatus("甲乙", server.url("/missing.png")));
    // The image is null before the answer too, so the check below means something only once no
    // load is active.
    ASSERT_TRUE(orvi::loopback::runUntil([] { return platform::ImageLoader::shared().activeLoads() == 0; }));
    EXPECT_FALSE(dead->headImg()->image());

    // A later binding with the empty text wins over a load still on its way.
    auto rebound = std::make_shared<OVLiveSubView>();
    rebound->setStream(memberStatus("甲乙", server.url("/late.png")));
    rebound->setStream(memberStatus("甲乙", ""));
    // Waiting until no load is active gives a late picture its chance to overwrite the library
    // image.
    ASSERT_TRUE(orvi::loopback::runUntil([] { return platform::ImageLoader::shared().activeLoads() == 0; }));
    EXPECT_TRUE(sameTileImage(rebound->headImg()->image(), "默认头像-大"));
}

// The plate shows at most three characters and adds dots from three characters on: 张三 stays whole,
// 张三丰 becomes 张三丰... and 欧阳先生你好 becomes 欧阳先... with the rest cut. The bar shows the nickname
// itself, up to the 32 unit limit.
TEST_F(VideoTileTest, NamePlateAndNicknameBar) {
    struct Case {
        const char* nickname;
        const char* plate;
        const char* shown = nullptr;  // the bar's text when it is not the nickname
    } cases[] = {
        {"张三", "张三"},
        {"张三丰", "张三丰..."},
        {"欧阳先生你好", "欧阳先..."},
        {"", ""},
        // A received nickname is cut to 32 UTF-16 units before the tile lays it out.
        {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "AAA...", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nickname);
        const std::string shown = c.shown ? c.shown : c.nickname;
        tile->setStream(memberStatus(c.nickname, ""));
        tile->layoutIfNeeded();
        EXPECT_EQ(tile->nameLB()->text(), c.plate);
        EXPECT_EQ(tile->nickName()->text(), shown);
        const double width = platform::Font::systemFont(9).sizeOf(shown).width + 12;
        // The bar is as wide as the text it shows at size 9 plus 12, is 12 high and ends 6 above
        // the tile's bottom: 90 - 6 - 12 puts its top at 72.
        EXPECT_EQ(tile->bottomView()->frame(), (Rect{5, 90 - 6 - 12, width, 12}));
        EXPECT_EQ(tile->nickName()->frame(), tile->bottomView()->bounds());
    }
    // The last case: the longest nickname a tile lays out.
    orvi::ViewSnapshot shot(*tile, "video-tile-long-nickname");
    EXPECT_TRUE(shot.showsContent(*tile->nickName()));
    EXPECT_TRUE(tile->nameImg()->image());  // the plate picture
    EXPECT_EQ(tile->headImg()->frame(), (Rect{50, 15, 60, 60}));
    EXPECT_EQ(tile->nameImg()->frame(), (Rect{0, 15, 60, 45}));
    EXPECT_EQ(tile->voiceImg()->frame(), (Rect{85, 50, 30, 30}));
    EXPECT_EQ(tile->progressView()->frame(), (Rect{0, 88, 160, 2}));
}

// The video area is the smallest 16 by 9 rectangle that covers the tile, centred on it. A tile of
// 100 by 100 gives a width of about 177.8 and x about -38.9; one of 200 by 50 gives a height of
// 112.5 and y -31.25.
TEST_F(VideoTileTest, VideoAreaKeepsSixteenByNineAndCoversTheTile) {
    struct Case {
        platform::Size tile;
        Rect content;
    } cases[] = {
        {{160, 90}, {0, 0, 160, 90}},
        {{100, 100}, {(100 - 100 * 16.0 / 9) / 2, 0, 100 * 16.0 / 9, 100}},  // cropped at both sides
        {{200, 50}, {0, (50 - 112.5) / 2, 200, 112.5}},                      // cropped top and bottom
    };
    for (const auto& c : cases) {
        tile->setFrame({{0, 0}, c.tile});
        tile->layoutIfNeeded();
        EXPECT_EQ(tile->contentView()->frame(), c.content);
        EXPECT_EQ(tile->handsImage()->frame(), (Rect{8, c.content.y() + 8, 20, 20}));
    }
    EXPECT_NEAR(tile->contentView()->frame().width(), 200, 1e-9);
    // In the cropped cases the area sticks out of the tile, so without clipping it would be drawn
    // beyond the tile's edges.
    EXPECT_TRUE(tile->clipsToBounds());
}

// After an upward move a tile goes back while its top is at or above the limit, 86 on a phone and
// 167 on a tablet. After a downward move the limit is half of that, and 43 and 83.5 themselves
// already count as out; a still finger is treated like a downward one. A return after an upward
// move makes no move-end call and posts the add-back notification if the auto block is set. A
// return after a downward move and a move out do make the call.
TEST_F(VideoTileTest, ReleaseBandDecidesBackOrOut) {
    // The move-end reference is a 16 by 9 rectangle at the origin: as wide as the room for a tile
    // that goes back, and a fifth of that, 162.4 by 91.35, for one that moved out.
    const double wide = 812, fifth = 812.0 / 5;
    struct Case {
        const char* what;
        platform::DeviceIdiom idiom;
        double top;
        Last last;
        bool autoBlock;
        std::vector<std::string> posts;
        std::optional<double> reference;  // width of the move-end reference, none when not called
    } cases[] = {
        {"phone up 86",
         platform::DeviceIdiom::Phone,
         86,
         Last::Up,
         true,
         {"translation", "videoAddBackNotification"},
         std::nullopt},
        {"phone up 86 without auto block",
         platform::DeviceIdiom::Phone,
         86,
         Last::Up,
         false,
         {"translation"},
         std::nullopt},
        {"phone up 87",
         platform::DeviceIdiom::Phone,
         87,
         Last::Up,
         true,
         {"videoMovedOutNotification"},
         fifth},
        {"phone down 42.9", platform::DeviceIdiom::Phone, 42.9, Last::Down, true, {"translation"}, wide},
        {"phone down 43",
         platform::DeviceIdiom::Phone,
         43,
         Last::Down,
         true,
         {"videoMovedOutNotification"},
         fifth},
        {"phone still 43",
         platform::DeviceIdiom::Phone,
         43,
         Last::Still,
         true,
         {"videoMovedOutNotification"},
         fifth},
        {"tablet up 167",
         platform::DeviceIdiom::Pad,
         167,
         Last::Up,
         true,
         {"translation", "videoAddBackNotification"},
         std::nullopt},
        {"tablet up 168",
         platform::DeviceIdiom::Pad,
         168,
         Last::Up,
         true,
         {"videoMovedOutNotification"},
         fifth},
        {"tablet down 83.4", platform::DeviceIdiom::Pad, 83.4, Last::Down, true, {"translation"}, wide},
        {"tablet down 83.5",
         platform::DeviceIdiom::Pad,
         83.5,
         Last::Down,
         true,
         {"videoMovedOutNotification"},
         fifth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Device::current().setIdiom(c.idiom);
        // The previous case left the tile where it was released, and dragTo needs it under its
        // starting point again.
        tile->setFrame({0, 200, 160, 90});
        tile->setCanAutoMoveBlock(c.autoBlock ? std::function<bool()>([] { return true; }) : nullptr);
        ends.clear();
        posts.clear();
        dragTo(c.top, c.last);
        const Rect ghost{0, tile->frame().y(), 160, 90};
        EXPECT_NEAR(tile->frame().y(), c.top, 1e-9);  // the tile animates to the ghost at once
        // Takes the clock past the animation, after which the notifications of a return and any
        // move-end call are due.
        advance(0.31);
        EXPECT_EQ(posts, c.posts);
        EXPECT_FALSE(tile->tempView());
        EXPECT_EQ(room->subviews().size(), 1u);  // no ghost left
        ASSERT_EQ(ends.size(), c.reference ? 1u : 0u);
        if (c.reference) {
            EXPECT_EQ(ends[0].moved, ghost);
            EXPECT_EQ(ends[0].reference, (Rect{0, 0, *c.reference, *c.reference * 9 / 16}));
        }
        EXPECT_EQ(tile->h(), c.idiom == platform::DeviceIdiom::Pad ? 167 : 86);  // kept after the drag
    }
}

TEST_F(VideoTileTest, MovedOutTileLosesItsGhostAndPostsAtOnceTheReportFollowsTheAnimation) {
    dragTo(120, Last::Up);
    EXPECT_EQ(posts, std::vector<std::string>{"videoMovedOutNotification"});
    EXPECT_EQ(room->subviews().size(), 1u);
    EXPECT_TRUE(ends.empty());
    advance(0.31);
    EXPECT_EQ(ends.size(), 1u);

    // Dragged far past the top: the ghost stops at the edge, inside the superview, and goes back.
    posts.clear();
    tile->setFrame({0, 200, 160, 90});
    auto finger = platform::touch::Finger::down(*room, {80, 245});
    finger.moveTo({80, 200});
    // Unbounded, the ghost's top would be at -400 - 45, that is -445; it is held at 0. No auto
    // block is set here, so the return posts translation alone.
    finger.moveTo({80, -400});
    EXPECT_EQ(tile->tempView()->frame(), (Rect{0, 0, 160, 90}));
    finger.up();
    advance(0.31);
    EXPECT_EQ(posts, std::vector<std::string>{"translation"});
}

TEST_F(VideoTileTest, ZeroSizeSuperviewIsOnlyLogged) {
    platform::ScopedLogCapture log;
    auto finger = platform::touch::Finger::down(*room, {80, 245});
    finger.moveTo({80, 60});
    finger.moveTo({80, 70});
    // The room loses its size while the finger is still down, so the release is what meets the
    // zero width and height.
    room->setFrame({0, 0, 0, 0});
    finger.up();
    advance(0.31);
    EXPECT_TRUE(log.contains("superview的宽高为0"));
    EXPECT_EQ(ends.size(), 1u);  // reported all the same
}

TEST_F(VideoTileTest, TilesTheTeacherCannotMoveOrTapReportNothing) {
    int taps = 0;
    tile->setTapBlock([&](OVBaseTouchView&) { ++taps; });
    tile->setDoubleTapBlock([&](OVBaseTouchView&, platform::PanGestureRecognizer&) { ++taps; });
    tile->setCanMove(false);
    tile->setCanTap(false);
    dragTo(120, Last::Up);
    platform::touch::tap(*room, {80, 245});
    advance(0.4);
    platform::touch::tap(*room, {80, 245}, 2);
    advance(0.4);
    EXPECT_TRUE(posts.empty());
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(tile->frame(), (Rect{0, 200, 160, 90}));
    // A drag sets this limit, 86 on a phone, so 0 shows that none took effect.
    EXPECT_EQ(tile->h(), 0);
}

TEST_F(VideoTileTest, MuteIconAndVolumeBar) {
    tile->setStream(memberStatus("张三", ""));
    EXPECT_FALSE(tile->voiceImg()->imageForState(platform::ControlStateNormal));  // none until first set
    tile->progressView()->setProgress(0.7);
    // Muting sets the volume bar back to 0. The icon stays hidden as long as the video is shown,
    // and showVideo(false) brings it up without another call to setMuteStat.
    tile->setMuteStat(true);
    EXPECT_TRUE(tile->voiceStat());
    EXPECT_EQ(tile->progressView()->progress(), 0);
    EXPECT_TRUE(tile->voiceImg()->isHidden());  // the video is shown
    tile->showVideo(false);
    EXPECT_FALSE(tile->voiceImg()->isHidden());
    EXPECT_TRUE(sameTileImage(tile->voiceImg()->imageForState(platform::ControlStateNormal), "静音-1"));
    tile->setMuteStat(false);
    EXPECT_FALSE(tile->voiceStat());
    EXPECT_TRUE(sameTileImage(tile->voiceImg()->imageForState(platform::ControlStateNormal), "声音"));

    tile->showHand(true);
    EXPECT_FALSE(tile->handsImage()->isHidden());
    EXPECT_TRUE(sameTileImage(tile->handsImage()->image(), "举手"));
    tile->showHand(false);
    EXPECT_TRUE(tile->handsImage()->isHidden());
}

TEST_F(VideoTileTest, RemovedTileIsFreedEvenWithADragEnding) {
    OVVideoMoveModel model;
    model.ID = "1_2";
    model.type = 1;
    tile->setMoveModel(model);
    EXPECT_EQ(tile->moveModel(), model);
    tile->setCanAutoMoveBlock([] { return true; });
    tile->setStream(memberStatus("张三", ""));

    // removeFromSuperview gives up the room's reference and reset the fixture's. The weak pointer
    // expires at that moment only if the pending animation holds no strong reference to the tile.
    std::weak_ptr<OVLiveSubView> weak = tile;
    dragTo(86, Last::Up);  // back into the strip: the report waits for the animation
    tile->removeFromSuperview();
    tile.reset();
    EXPECT_TRUE(weak.expired());
    advance(0.31);
    // Had the tile lived, this drag would have posted translation and videoAddBackNotification at
    // the animation's end.
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(room->subviews().size(), 0u);  // the ghost went with the animation's end
}

TEST_F(VideoTileTest, SnapshotsOfVideoAvatarAndPlaceholder) {
    auto stage = platform::View::create({0, 0, 520, 110});
    stage->setBackgroundColor(Color::white());
    auto video = std::make_shared<OVLiveSubView>(Rect{10, 10, 160, 90});
    auto videoStatus = memberStatus("王小明老师", "");
    videoStatus->view = platform::View::create();
    videoStatus->view->setBackgroundColor(Color::rgba(0.2, 0.6, 0.4, 1));
    video->setStream(videoStatus);
    video->showHand(true);
    video->progressView()->setProgress(0.5);
    auto avatar = std::make_shared<OVLiveSubView>(Rect{180, 10, 160, 90});
    avatar->setStream(memberStatus("李同学", "", Json{{"person_video_hide", 1}}));
    avatar->setMuteStat(true);
    auto audio = std::make_shared<OVLiveSubView>(Rect{350, 10, 160, 90});
    audio->setStream(memberStatus("赵", "", Json(), 1));
    for (const auto& t : {video, avatar, audio}) stage->addSubview(t);
    stage->layoutIfNeeded();

    orvi::ViewSnapshot shot(*stage, "video-tiles");
    // This point is 90, 30 within the first tile, clear of the hand, which ends at 28 in both
    // directions.
    EXPECT_EQ(shot.colorAt({100, 40}), Color::rgba(0.2, 0.6, 0.4, 1));  // the video
    EXPECT_TRUE(shot.showsContent(*video->handsImage()));
    EXPECT_TRUE(shot.showsContent(*video->nickName()));
    EXPECT_TRUE(shot.showsContent(*avatar->headImg()));
    EXPECT_TRUE(shot.showsContent(*avatar->voiceImg()));
    EXPECT_TRUE(shot.showsContent(*avatar->nameLB()));
    EXPECT_NE(shot.colorAt({355, 15}), Color::black());  // the placeholder covers the black area
}

}  // namespace
