// The account forms' base frame, its input rows and WeChat entry, and the share-data request.
#include "app/common/LoginParentViewController.h"
#include "app/shell/OVLoginTextField.h"
#include "app/shell/OVLoginWeChatView.h"
#include "app/tests/ShellTestSupport.h"
#include "foundation/tests/ImageAssets.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/TouchSimulator.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

platform::Color hex(const char* text) {
    return Extend::colorWithHexString(text);
}

// A row's visible state flattened into plain values, so that one style is one table line.
// rowColour has three outcomes: "c8c8c8", nullptr, or "other" for a background that is neither,
// which then matches no expectation.
struct RowLook {
    bool fieldEnabled;
    bool secure;
    bool buttonHidden;
    double buttonWidth;
    bool buttonPicture;
    const char* rowColour;  // nullptr: white at 70 %
};

// Lays the row out before reading, because the button's width comes from its frame and is settled
// by layout. A row without a background colour counts as clear and so ends up as "other".
RowLook lookOf(OVLoginTextField& row) {
    row.layoutIfNeeded();
    auto button = row.button();
    auto bg = row.backgroundColor().value_or(platform::Color::clear());
    return {
        row.textField()->isEnabled(),
        row.textField()->isSecureTextEntry(),
        button->isHidden(),
        button->frame().width(),
        button->backgroundImageForState(platform::ControlStateNormal) != nullptr,
        bg == hex("c8c8c8") ? "c8c8c8" : (bg == platform::Color::white().withAlpha(0.7) ? nullptr : "other")};
}

// Compares field by field instead of as a whole struct, so a failure names the property that
// differs.
void expectLook(OVLoginTextField& row, const RowLook& want) {
    auto got = lookOf(row);
    EXPECT_EQ(got.fieldEnabled, want.fieldEnabled);
    EXPECT_EQ(got.secure, want.secure);
    EXPECT_EQ(got.buttonHidden, want.buttonHidden);
    // A hidden button's width is not compared, so the 40 in the table line for style 2 has no
    // effect.
    if (!want.buttonHidden) {
        EXPECT_DOUBLE_EQ(got.buttonWidth, want.buttonWidth);
    }
    EXPECT_EQ(got.buttonPicture, want.buttonPicture);
    // EXPECT_STREQ takes two null pointers as equal and a null against a string as different,
    // which is what lets nullptr stand for a colour here.
    EXPECT_STREQ(got.rowColour, want.rowColour);
}

TEST(LoginTextField, FiveStyles) {
    // Supplies a picture under the name that styles 0 and 1 are expected to show; the other three
    // styles must end without a background picture.
    ImageAssets images({{"btn_last", platform::Color::blue()}});
    const RowLook looks[] = {
        {true, false, false, 40, true, nullptr},     // 0
        {true, true, false, 40, true, nullptr},      // 1
        {true, false, true, 40, false, nullptr},     // 2
        {false, false, false, 90, false, "c8c8c8"},  // 3
        {true, false, false, 90, false, nullptr},    // 4
    };
    // The style number is also the index into looks, so the order of the table lines matters.
    for (int64_t style = 0; style < 5; ++style) {
        SCOPED_TRACE(style);
        auto row = OVLoginTextField::initWithFrame({0, 0, 300, 44}, "请输入验证码", style, {});
        EXPECT_EQ(row->loginTextFieldStyle(), style);
        EXPECT_EQ(row->textField()->placeholder(), "请输入验证码");
        expectLook(*row, looks[style]);
        auto button = row->button();
        // The button ends 2 points before the row's right edge whatever its width: a 40-point one
        // starts at 258, a 90-point one at 208. The field keeps its 15 to 255 span in every style.
        EXPECT_DOUBLE_EQ(button->frame().maxX(), 298);
        EXPECT_DOUBLE_EQ(button->frame().midY(), 22);
        EXPECT_EQ(row->textField()->frame(), (platform::Rect{15, 0, 240, 44}));
    }
}

TEST(LoginTextField, RestylingAndUnknownStyles) {
    ImageAssets images({{"btn_last", platform::Color::blue()}});
    auto row = OVLoginTextField::initWithFrame({0, 0, 300, 44}, "a", 1, {});
    // The row begins in style 1, whose field is secure, so this change has to switch secure entry
    // off rather than just leave it alone.
    row->setLoginTextFieldStyle(0, "b", {});
    expectLook(*row, {true, false, false, 40, true, nullptr});  // secure entry off again

    // Style 3 disables the field and greys the row. Going straight on to style 4 shows that both
    // are undone.
    row->setLoginTextFieldStyle(3, "c", {});
    row->setLoginTextFieldStyle(4, "d", {});
    expectLook(*row, {true, false, false, 90, false, nullptr});
    EXPECT_EQ(row->textField()->textColor(), hex("646464"));  // style 3's text colour stays

    int calls = 0;
    row->setLoginTextFieldStyle(0, "e", [&](OVCountDownButton&, const std::string&) { ++calls; });
    // The style number is not recognised and an empty block is passed, yet the placeholder still
    // changes to "f". The block given with style 0 therefore has to survive this call.
    row->setLoginTextFieldStyle(9, "f", {});  // unknown: the block and the button stay
    expectLook(*row, {true, false, false, 40, true, nullptr});
    EXPECT_EQ(row->textField()->placeholder(), "f");
    // Calls the handler directly, as this row is in no window that could deliver a touch.
    row->buttonAction();
    EXPECT_EQ(calls, 1);
}

TEST(LoginTextField, TheButtonHandsItsOwnerTheButtonAndTheText) {
    auto window = platform::Window::create();
    window->makeKeyAndVisible();
    std::string seen;
    OVCountDownButton* sender = nullptr;
    auto row = OVLoginTextField::initWithFrame({20, 100, 300, 44}, "手机号", 4,
                                               [&](OVCountDownButton& b, const std::string& text) {
                                                   sender = &b;
                                                   seen = text;
                                               });
    window->addSubview(row);
    window->layoutIfNeeded();
    row->textField()->setText("13800000000");
    platform::touch::tap(*row->button());
    EXPECT_EQ(seen, "13800000000");
    // Compares addresses: the block must receive the row's own button, not another object, since
    // the owner acts on it afterwards.
    EXPECT_EQ(sender, row->button().get());
    EXPECT_TRUE(row->button()->isEnabled());  // the owner starts the count-down, not the row

    // A tap without a block does nothing; a hidden button is never tapped.
    row->buttonBlock = nullptr;
    row->buttonAction();
    // The new block would overwrite seen, so the unchanged number at the end shows that neither
    // the call without a block nor the tap on the hidden button reached one.
    row->setLoginTextFieldStyle(2, "x", [&](OVCountDownButton&, const std::string&) { seen = "called"; });
    window->layoutIfNeeded();
    // The point is given in the button's coordinates. A 90-point button ending at 298 starts at
    // 208, so 45 lands at 253 in the row, still inside the field that ends at 255. The touch
    // passes through the hidden button to the field.
    EXPECT_EQ(platform::touch::tap(*window, row->button()->convertPointTo({45, 20}, window.get())),
              row->textField());
    EXPECT_EQ(seen, "13800000000");
}

TEST(LoginTextField, ACapsuleAtEveryHeight) {
    auto window = platform::Window::create();
    auto row = OVLoginTextField::initWithFrame({0, 0, 300, 44}, "", 2, {});
    window->addSubview(row);
    window->layoutIfNeeded();
    // The radius is half the height, 44 / 2 = 22. It is worked out again on layout, so the taller
    // row below needs its own layout pass before 60 / 2 = 30 can be read.
    EXPECT_DOUBLE_EQ(row->layer().cornerRadius, 22);
    row->setFrame({0, 0, 300, 60});
    window->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(row->layer().cornerRadius, 30);
}

TEST(LoginWeChatView, IconCaptionAndHairlines) {
    int taps = 0;
    auto v = OVLoginWeChatView::initWithFrame({0, 0, 300, 80}, "微信登录", "微信", [&] { ++taps; });
    auto window = platform::Window::create();
    window->makeKeyAndVisible();
    window->addSubview(v);
    window->layoutIfNeeded();
    // The icon is centred: (300 - 42) / 2 = 129. The caption is centred too, (300 - 120) / 2 = 90,
    // and starts 10 points below the icon, at 42 + 10 = 52.
    EXPECT_EQ(v->icon()->frame(), (platform::Rect{129, 0, 42, 42}));
    EXPECT_EQ(v->caption()->frame(), (platform::Rect{90, 52, 120, 20}));
    EXPECT_EQ(v->caption()->text(), "微信");
    // The lines fill what the caption leaves on either side, 0 to 90 and 210 to 300. With a height
    // of 1, a top of 61.5 puts their middle at 62, the caption's own middle (52 + 20 / 2).
    EXPECT_EQ(v->leftLine()->frame(), (platform::Rect{0, 61.5, 90, 1}));
    EXPECT_EQ(v->rightLine()->frame(), (platform::Rect{210, 61.5, 90, 1}));
    // The tap is aimed at the icon, so a press there has to reach the block of the whole entry.
    platform::touch::tap(*v->icon());
    EXPECT_EQ(taps, 1);
    v->loginWeChatBlock = nullptr;
    v->btnAction();  // nothing
    EXPECT_EQ(taps, 1);
}

// ---- The base frame and the share data ----------------------------------------------------------

class LoginParentTest : public ShellTest {};

TEST_F(LoginParentTest, BaseFrame) {
    auto window = platform::Window::create();
    window->makeKeyAndVisible();
    auto form = std::make_shared<LoginParentViewController>();
    window->setRootViewController(form);
    // The content view gets its height from what is put into it. This view stands in for a form
    // taller than the window.
    auto last = platform::View::create();
    form->contentView()->addSubview(last);
    last->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(*form->contentView()).offset(900);
        make.left().equalTo(*form->contentView());
        make.size().equalTo(platform::Size{10, 100});
        // Tying the bottom to the content view closes the vertical chain: 900 above plus 100 of
        // height gives 1000, which the scroll view then takes as its content height. Without this
        // line nothing here would set that height.
        make.bottom().equalTo(*form->contentView());
    });
    window->layoutIfNeeded();
    EXPECT_EQ(form->bgImageView()->frame(), window->bounds());
    EXPECT_EQ(form->scrollView()->frame(), window->bounds());
    EXPECT_FALSE(form->scrollView()->showsVerticalScrollIndicator);
    EXPECT_EQ(form->contentView()->frame().size, (platform::Size{375, 1000}));
    EXPECT_EQ(form->scrollView()->contentSize(), (platform::Size{375, 1000}));
    // Centred across the 375-point window: (375 - 298) / 2 = 38.5.
    EXPECT_EQ(form->titleImage()->frame(), (platform::Rect{38.5, 150, 298, 68.5}));
    EXPECT_DOUBLE_EQ(form->titleImage()->layer().cornerRadius, 3);
}

TEST_F(LoginParentTest, ShareDataOfAnAcceptedReplyOnly) {
    // The request must carry a device and a token that the test never hands to the form, so the
    // session is stored before the form is used.
    storeSession(true);
    auto window = platform::Window::create();
    window->makeKeyAndVisible();
    auto form = std::make_shared<LoginParentViewController>();
    window->setRootViewController(form);
    const std::string path = "/orvi/room/share/content.do";
    struct Case {
        platform::Json reply;
        bool delivered;
    };
    // The first reply sends room_id as a number and must arrive as the text "42". The second holds
    // a room but an error code other than 0, and the third is not an object; neither may reach the
    // callback.
    const Case cases[] = {
        {{{"errorcode", 0}, {"room_id", 42}, {"room_img_url", "https://img/1.png"}, {"share_title", "课"}},
         true},
        {{{"errorcode", 2}, {"errormsg", "参数错误"}, {"room_id", "42"}}, false},
        {platform::Json::array({1, 2}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        // Drops the previous case's request, so that both the count awaited below and front()
        // refer to this case.
        api.server().clearRequests();
        api.server().on("POST", path, loopback::Reply::json(c.reply));
        std::optional<OVShareModel> got;
        bool done = false;
        form->fetchShareContentWithRoomID("42", [&](const OVShareModel& m) { got = m; });
        // The progress display must already be up when the call returns, before any reply is in.
        EXPECT_TRUE(platform::ProgressHUD::HUDForView(*form->view()));
        // Waits for the request first and for the display to vanish second. The vanished display
        // is the sign that the reply was handled, and only then does an empty got mean that
        // nothing was delivered.
        ASSERT_TRUE(loopback::runUntil([&] { return api.server().requestCount() > 0; }));
        done = loopback::runUntil([&] { return !platform::ProgressHUD::HUDForView(*form->view()); });
        EXPECT_TRUE(done);
        auto body = *api.server().requestsTo(path).front().json();
        EXPECT_EQ(body.value("room_id", ""), "42");
        EXPECT_EQ(body.value("user_device", ""), "device-stored");
        EXPECT_EQ(body.value("user_token", ""), "tok-stored");
        EXPECT_EQ(got.has_value(), c.delivered);
        if (got) {
            EXPECT_EQ(got->room_id, "42");
            EXPECT_EQ(got->room_img_url, "https://img/1.png");
            EXPECT_EQ(got->share_title, "课");
            // The reply holds no share_img, so the field stays unset instead of failing the whole
            // record.
            EXPECT_FALSE(got->share_img);
        }
    }
}

}  // namespace
}  // namespace orvi::test
