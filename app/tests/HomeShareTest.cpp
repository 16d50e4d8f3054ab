// The share sheet, the toggle row and the WeChat messages of a share record, against the loopback
// service's poster picture.
#include "app/common/NSObject+UMSocial.h"
#include "app/common/OVRecordingShareView.h"
#include "app/common/OVShareModel.h"
#include "app/common/OVShareView.h"
#include "app/common/WeChatShare.h"
#include "app/tests/HomeTestSupport.h"
#include "foundation/tools/OVImageTools.h"
#include "ui/tests/ViewSnapshot.h"

namespace orvi::test {
namespace {

using HomeShareTest = HomeFixture;

// Exercises sharing from the buttons down to the message WeChat receives. The sheet and the toggle
// row are driven by taps or direct calls and report through blocks, which the tests count. The
// message tests give an address and a host view, wait until WeChat's list of sent messages is no
// longer empty, and then look at the scene, the picture data and the thumbnail. An address that
// cannot be used never stops a message: the logo takes the thumbnail's place. Frames are compared
// in window coordinates, since the sheet's buttons lie inside its panel.
platform::Rect inWindow(platform::View& v, platform::Window& window) {
    return v.convertRectTo(v.bounds(), &window);
}

TEST_F(HomeShareTest, TheSheetLaysItsButtonsAroundTheCentreAndKeepsItselfOpenForWeChat) {
    auto sheet = std::make_shared<OVRecordingShareView>();
    int chats = 0, moments = 0, cancels = 0;
    sheet->weChatBtnActionBlock = [&] { ++chats; };
    sheet->circleBtnActionBlock = [&] { ++moments; };
    sheet->cancleBtnActionBlock = [&] { ++cancels; };
    sheet->showInView(window);
    settle();
    window->layoutIfNeeded();
    const double w = window->bounds().width(), h = window->bounds().height(), mid = w / 2;
    EXPECT_EQ(inWindow(*sheet->viewBg(), *window), (platform::Rect{0, h - 188, w, 188}));
    // Both buttons keep 80 from the centre line. At a width of 375 the centre is 187.5, so this
    // one spans 47.5 to 107.5 and the other 267.5 to 327.5.
    EXPECT_EQ(inWindow(*sheet->weChatBtn(), *window), (platform::Rect{mid - 80 - 60, h - 188 + 44, 60, 120}));
    EXPECT_EQ(inWindow(*sheet->circleFriendBtn(), *window), (platform::Rect{mid + 80, h - 188 + 44, 60, 82}));
    EXPECT_EQ(sheet->viewBg()->tag(), 9999);
    EXPECT_EQ(sheet->label()->text(), "分享到");
    EXPECT_EQ(sheet->cancleBtn()->currentTitle(), "取消");
    EXPECT_EQ(sheet->weChatBtn()->currentTitle(), "微信");
    EXPECT_EQ(sheet->circleFriendBtn()->currentTitle(), "朋友圈");
    ViewSnapshot shot(*window, "home-share-sheet");
    EXPECT_TRUE(shot.showsContent(*sheet->label()));
    EXPECT_TRUE(shot.showsContent(*sheet->weChatBtn()));

    platform::touch::tap(*sheet->weChatBtn());
    platform::touch::tap(*sheet->circleFriendBtn());
    // 20 below the panel's top edge is above the buttons, which start at 44, so the tap meets bare
    // panel.
    platform::touch::tap(*window, {20, h - 188 + 20});  // the panel itself
    settle();
    EXPECT_EQ(chats, 1);
    EXPECT_EQ(moments, 1);
    // Neither the share buttons nor a tap on the panel close the sheet.
    EXPECT_TRUE(sheet->isShowing());
    // Cancel does both: it runs its block and takes the sheet out of the window.
    platform::touch::tap(*sheet->cancleBtn());
    settle();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(sheet->isShowing());
    EXPECT_EQ(sheet->superview(), nullptr);
}

TEST_F(HomeShareTest, ATapOnTheDimmedAreaClosesTheSheetWithoutTheCancelBlock) {
    auto sheet = std::make_shared<OVRecordingShareView>();
    int cancels = 0;
    sheet->cancleBtnActionBlock = [&] { ++cancels; };
    sheet->showInView(window);
    settle();
    // The panel covers the bottom 188 points, so this point near the top lies on the dimmed area.
    platform::touch::tap(*window, {100, 100});
    settle();
    EXPECT_FALSE(sheet->isShowing());
    EXPECT_EQ(cancels, 0);
}

TEST_F(HomeShareTest, TheToggleRowClearsItsSelectionOnASecondTap) {
    std::vector<int64_t> reported;
    auto row = OVShareView::initWithFrame({0, 0, 300, 70}, [&](int64_t i) { reported.push_back(i); },
                                          {"微信-1", "朋友圈-1"}, {"微信-1", "朋友圈-1"});
    row->layoutIfNeeded();
    EXPECT_EQ(row->buttons()[0]->frame().origin.y, 5);
    // 5 above and 5 below the button fill the row's 70.
    EXPECT_EQ(row->buttons()[0]->frame().height(), 60);
    row->btnAction(*row->buttons()[1]);
    row->btnAction(*row->buttons()[0]);
    row->btnAction(*row->buttons()[0]);
    // Button 1 is chosen, then button 0 takes over, then the second tap on 0 clears it, which is
    // reported as −1. currentIndex() ends at the same −1 with no button selected.
    EXPECT_EQ(reported, (std::vector<int64_t>{1, 0, -1}));
    EXPECT_EQ(row->currentIndex(), -1);
    EXPECT_FALSE(row->buttons()[0]->isSelected());
    EXPECT_FALSE(row->buttons()[1]->isSelected());
}

TEST_F(HomeShareTest, TheImageMessageCarriesTheImageOrFallsBackToTheLogo) {
    const std::string poster = api.baseUrl() + Api::kPosterPath;
    // The picture may come from either address field. With no address, or one that is not http(s),
    // the message is still sent, without picture data.
    struct Case {
        const char* what;
        std::optional<std::string> roomImg, shareImg;
        int scene;
        bool hasData;
    } cases[] = {
        {"room_img_url", poster, std::nullopt, 0, true},
        {"share_img second", std::nullopt, poster, 1, true},
        {"neither", std::nullopt, std::nullopt, 0, false},
        {"not http(s)", std::string("file:///etc/passwd"), std::nullopt, 1, false},
    };
    // The view given to the share, on which its HUD is looked for at the end of each case.
    auto host = platform::View::create(window->bounds());
    window->addSubview(host);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the sent list, or the wait below would end at once on the previous case's
        // message.
        platform::WXApi::reset();
        platform::WXApi::setWXAppInstalled(true);
        OVShareModel share;
        share.room_img_url = c.roomImg;
        share.share_img = c.shareImg;
        share.selectIndex(c.scene, "", host);
        ASSERT_TRUE(loopback::runUntil([] { return !platform::WXApi::sentMessages().empty(); }));
        const auto sent = platform::WXApi::sentMessages().front();
        EXPECT_EQ(sent.scene, c.scene);
        // Not a text message; the picture travels as the media object.
        EXPECT_FALSE(sent.bText);
        const auto* image = std::get_if<platform::WXImageObject>(&sent.message.mediaObject);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(!image->imageData.empty(), c.hasData);
        ASSERT_NE(sent.message.thumbImage, nullptr);
        if (c.hasData) {
            EXPECT_EQ(platform::Image::sniffFormat(image->imageData), platform::ImageFormat::Jpeg);
            // At the lowest JPEG quality the thumbnail must fit the byte limit.
            EXPECT_LE(sent.message.thumbImage->jpegData(0.0).size(), WeChatShare::kThumbBytes);
            // Both are turned into PNG so that pixels are compared and not two JPEG encodings;
            // equal bytes would mean that the full picture was passed on as its own thumbnail.
            EXPECT_NE(sent.message.thumbImage->pngData(),
                      platform::Image::fromData(image->imageData)->pngData())
                << "the thumbnail is reduced";
        } else {
            EXPECT_TRUE(isNamedImage(sent.message.thumbImage, "icon_logo"));
        }
        EXPECT_TRUE(platform::ProgressHUD::HUDsForView(*host).empty()) << "the HUD goes when the fetch ends";
    }
    // This entry comes from the last case, the file address.
    EXPECT_TRUE(logs.contains("not an http(s) address")) << "the file address is never fetched";
}

TEST_F(HomeShareTest, AThumbnailAlreadyUnderTheLimitIsTheImageItself) {
    auto small = platform::Image::filled(platform::Color::white(), {8, 8});
    // Makes sure of the premise: even at full quality the 8 × 8 picture is under the limit.
    ASSERT_LT(small->jpegData(1.0).size(), WeChatShare::kThumbBytes);
    // Compares pointers: the very same image comes back, not a reduced copy.
    EXPECT_EQ(WeChatShare::thumbnail(small), small);
    EXPECT_TRUE(isNamedImage(WeChatShare::thumbnail(nullptr), "icon_logo"));
}

TEST_F(HomeShareTest, TheLinkMessageCarriesThePageAndItsThumbnail) {
    auto host = platform::View::create(window->bounds());
    window->addSubview(host);
    // The thumbnail's address has an ftp scheme, so the logo is used in its place; title, text and
    // page address go through unchanged.
    WeChatShare::sendLinkMessage(
        1, {"https://m.orvi.example/c/1", "Course", "About it", std::string("ftp://x/y.png")}, host);
    ASSERT_TRUE(loopback::runUntil([] { return !platform::WXApi::sentMessages().empty(); }));
    const auto sent = platform::WXApi::sentMessages().front();
    EXPECT_EQ(sent.scene, 1);
    EXPECT_EQ(sent.message.title, "Course");
    EXPECT_EQ(sent.message.description, "About it");
    EXPECT_EQ(std::get<platform::WXWebpageObject>(sent.message.mediaObject).webpageUrl,
              "https://m.orvi.example/c/1");
    EXPECT_TRUE(isNamedImage(sent.message.thumbImage, "icon_logo"));
}

TEST_F(HomeShareTest, TheSocialServiceTakesItsKeyFromTheSettings) {
    // Read once before the key is set and once after: the second read must see the new value, so
    // the key must not be remembered from the first.
    EXPECT_EQ(UMSocial::appKey(), "");
    platform::Settings::shared().set("social", "umSocialAppKey", "0123456789abcdef01234567");
    EXPECT_EQ(UMSocial::appKey(), "0123456789abcdef01234567");
    UMSocial::initUM();  // sets nothing up, and does not fail
}

}  // namespace
}  // namespace orvi::test
