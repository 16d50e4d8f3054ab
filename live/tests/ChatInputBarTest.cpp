// The chat input bars: where they stand on phones and tablets, the 300-unit cap, sending and
// cancelling, taps beside them, closing (also twice), the teacher's toggle and the bar without
// buttons.
#include "live/tests/MemberListTestSupport.h"
#include "live/tools/OVTextInputView.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/tests/PopupFixture.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Gives each test a window with a full-size room view under the bars. Whether a tap reached the
// room, which texts were handed over and whether a bar still hangs in the window are the three
// things the tests observe.
class ChatInputBar : public orvi::PopupTest {
protected:
    std::shared_ptr<platform::View> room = platform::View::create();
    // Tells the bars apart: a tap beside the text bar raises this, while a dim layer over the room
    // keeps it unchanged.
    int roomTaps = 0;
    std::vector<std::string> sent;

    // The model is fixed because a bar's frame depends on it. With iPhone9,1 the text bar spans
    // the full width; tests that need another device set it themselves.
    void SetUp() override {
        PopupTest::SetUp();
        platform::Device::current().setModelIdentifier("iPhone9,1");
        room->setFrame(window->bounds());
        room->addGestureRecognizer(platform::TapGestureRecognizer::create([this](auto&) { ++roomTaps; }));
        window->addSubview(room);
    }
    // Keyboard, screen and device are shared by the whole process, so a tablet or landscape
    // setting left behind would change the frames in the next test.
    void TearDown() override {
        platform::Keyboard::shared().reset();
        platform::Screen::main().reset();
        platform::Device::current().reset();
        PopupTest::TearDown();
    }
    // Queued work runs first, so that it can start its timers, then the clock moves, then whatever
    // those timers queued runs. Layout comes last, so frames read afterwards are current.
    void settle(double seconds = 1) {
        platform::RunLoop::main().drain();
        advance(seconds);
        platform::RunLoop::main().drain();
        window->layoutIfNeeded();
    }
    // The block captures the fixture and appends to sent, so the order of the entries is the order
    // in which the bars handed them over.
    OVChatInputBar::ContentStrBlock recorder() {
        return [this](const std::string& text) { sent.push_back(text); };
    }
    // A bar counts as shown while it is a direct child of the window, wherever it stands in it.
    bool shown(const platform::View& bar) const { return bar.superviewPtr() == window.get(); }
    double keyboardTop() const { return platform::Keyboard::shared().frame().minY(); }
    // Gives an empty string when the window has no HUD, so comparing with "" checks that no
    // message came up.
    std::string hudText() const {
        auto hud = platform::ProgressHUD::HUDForView(*window);
        return hud ? hud->labelText() : "";
    }
};

TEST_F(ChatInputBar, PhoneFrameByDeviceType) {
    struct Case {
        const char* machine;
        double x, width;
    };
    // The first two models inset the bar by 20 on the left only: 20 + 355 = 375, the right edge of
    // the screen. The other two use the full width.
    const Case cases[] = {
        {"iPhone10,3", 20, 355}, {"iPhone11,8", 20, 355}, {"iPhone11,2", 0, 375}, {"iPhone9,1", 0, 375}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        platform::Device::current().setModelIdentifier(c.machine);
        auto bar = OVTextInputView::create();
        bar->showWithTextInputViewContentStrBlock(recorder());
        settle();
        EXPECT_DOUBLE_EQ(bar->frame().minX(), c.x);
        EXPECT_DOUBLE_EQ(bar->frame().size.width, c.width);
        EXPECT_DOUBLE_EQ(bar->frame().size.height, 50);
        EXPECT_DOUBLE_EQ(bar->frame().maxY(), keyboardTop());
        EXPECT_TRUE(bar->textField()->isFirstResponder());
        // The cast to std::string compares the characters; two const char pointers would be
        // compared by address.
        if (std::string(c.machine) == "iPhone10,3") {
            // The placeholder starts 8 points into the field, as in the views' text fields.
            auto& field = *bar->textField();
            EXPECT_DOUBLE_EQ(field.placeholderRectForBounds(field.bounds()).minX(), 8);
            orvi::ViewSnapshot shot(*window, "chat-input-bar-iphone-x");
            const platform::Rect box = field.convertRectTo(field.bounds(), window.get());
            // Across the middle of the field the first 8 points are bare; the text comes after.
            const platform::Color white = platform::Color::white();
            // The strip runs from 1 to 8 points into the field, leaving out its very edge, and 6
            // points to either side of the middle. The next one takes up at 8 and runs to 28.
            EXPECT_FALSE(shot.showsOtherThan({{box.minX() + 1, box.midY() - 6}, {7, 12}}, white));
            EXPECT_TRUE(shot.showsOtherThan({{box.minX() + 8, box.midY() - 6}, {20, 12}}, white));
        }
        bar->close();
        settle();
        EXPECT_FALSE(shown(*bar));
    }
    // The other bars span the screen on every phone.
    platform::Device::current().setModelIdentifier("iPhone10,3");
    auto teacher = OVSwitchInputView::create();
    teacher->showWithTextInputViewContentStrBlock(recorder(), nullptr);
    settle();
    // On the model where the text bar is inset by 20, this bar still starts at 0 and is 375 wide.
    EXPECT_EQ(teacher->frame(), (platform::Rect{0, keyboardTop() - 50, 375, 50}));
}

TEST_F(ChatInputBar, TabletPlacesBarsOnOrAboveTheKeyboard) {
    platform::Device::current().setIdiom(platform::DeviceIdiom::Pad);
    platform::Screen::main().setPortraitSize({768, 1024}, 2);
    auto text = OVTextInputView::create();
    text->showWithTextInputViewContentStrBlock(recorder());
    settle();
    EXPECT_DOUBLE_EQ(text->frame().maxY(), keyboardTop());
    text->close();
    settle();
    auto teacher = OVSwitchInputView::create();
    teacher->showWithTextInputViewContentStrBlock(recorder(), nullptr);
    settle();
    // The teacher's bar ends 50 above the keyboard, while the text bar before it rested directly
    // on it.
    EXPECT_DOUBLE_EQ(teacher->frame().maxY(), keyboardTop() - 50);
    teacher->close();
    settle();
    // The device is turned before the next bar is created and shown. The keyboard top is read
    // after settling, so it belongs to the new orientation.
    platform::Device::current().setOrientation(platform::DeviceOrientation::LandscapeLeft);
    auto live = OVLiveTextInputView::create();
    live->showWithTextInputViewContentStrBlock(recorder());
    settle();
    // In landscape this bar ends 50 - 12 = 38 above the keyboard.
    EXPECT_DOUBLE_EQ(live->frame().maxY(), keyboardTop() - 50 + 12);
}

TEST_F(ChatInputBar, CapsTheTextAt300Units) {
    auto bar = OVTextInputView::create();
    bar->showWithTextInputViewContentStrBlock(recorder());
    settle();
    auto& field = *bar->textField();
    // Starts one below the cap, so that the next character is the last one accepted and the one
    // after it the first one too many.
    ASSERT_TRUE(field.insertText(std::string(299, 'a')));
    ASSERT_TRUE(field.typeText("b"));
    EXPECT_EQ(field.text().size(), 300u);
    EXPECT_EQ(hudText(), "");
    // Typing still returns true although the "c" does not stay; the cap shows in the resulting
    // text and in the message.
    ASSERT_TRUE(field.typeText("c"));
    EXPECT_EQ(field.text(), std::string(299, 'a') + "b");
    EXPECT_EQ(hudText(), "最多输入300个字符串");
    field.setText("");
    // A long insert is cut to its first 300 characters, not refused as a whole.
    field.insertText(std::string(500, 'x'));
    EXPECT_EQ(field.text(), std::string(300, 'x'));
    // A character of two units is not split: it goes as a whole.
    field.setText("");
    // 299 + 2 = 301 units, and a cut at exactly 300 would leave half of the emoji, so the result
    // is one shorter than the cap.
    field.insertText(std::string(299, 'a') + "😀");
    EXPECT_EQ(field.text(), std::string(299, 'a'));
}

TEST_F(ChatInputBar, SendCancelAndTapsBeside) {
    auto bar = OVTextInputView::create();
    bar->showWithTextInputViewContentStrBlock(recorder());
    settle();
    // A tap beside the bar reaches the room; the bar stays.
    platform::touch::tap(*window, {100, 100});
    EXPECT_EQ(roomTaps, 1);
    EXPECT_TRUE(shown(*bar));
    // Send with an empty field passes "" and hides the bar.
    EXPECT_TRUE(bar->textField()->pressReturn());
    // The text is handed over at once, before the clock moves; only the hiding needs the settling
    // below.
    EXPECT_EQ(sent, (std::vector<std::string>{""}));
    EXPECT_EQ(bar->textField()->text(), "");
    settle();
    EXPECT_FALSE(shown(*bar));
    EXPECT_FALSE(bar->dimLayer());
    // "取消" sends nothing.
    auto second = OVTextInputView::create();
    second->showWithTextInputViewContentStrBlock(recorder());
    settle();
    second->textField()->typeText("hello");
    platform::touch::tap(*second->cancelButton());
    settle();
    EXPECT_FALSE(shown(*second));
    // The single entry is the empty text from the first bar, so "hello" was not sent.
    EXPECT_EQ(sent.size(), 1u);
    // Closing a bar that is gone does nothing.
    second->close();
    // Both ways of dismissing have to tolerate a bar that is already out of the window, and
    // neither may call the block again.
    second->tapBg();
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(ChatInputBar, CloseTakesTheDimLayerAway) {
    auto teacher = OVSwitchInputView::create();
    teacher->showWithTextInputViewContentStrBlock(recorder(), nullptr);
    auto live = OVLiveTextInputView::create();
    live->showWithTextInputViewContentStrBlock(recorder());
    settle();
    // No settling follows these two calls: the checks expect both bars and their dim layers to be
    // gone as soon as close() returns.
    teacher->close();
    live->close();
    EXPECT_FALSE(shown(*teacher));
    EXPECT_FALSE(shown(*live));
    EXPECT_EQ(window->subviews().size(), 1u);  // the room alone: no dim layer left over it
    platform::touch::tap(*window, {100, 100});
    EXPECT_EQ(roomTaps, 1);
    // A second close on each bar must pass without effect.
    teacher->close();
    live->close();
    // A ban closes the text bar; the typed text is dropped.
    auto text = OVTextInputView::create();
    text->showWithTextInputViewContentStrBlock(recorder());
    settle();
    text->textField()->typeText("typed");
    text->close();
    settle();
    EXPECT_FALSE(shown(*text));
    // Covers the whole test: closing by code sends nothing from any of the three bars, not even an
    // empty text.
    EXPECT_TRUE(sent.empty());
}

TEST_F(ChatInputBar, TeacherToggleAndSendButton) {
    auto bar = OVSwitchInputView::create();
    // Set before showing, so the button comes up in its on state with btn_gag_2; the tap below
    // then switches it off.
    bar->setSelect(true);
    std::vector<bool> switched;
    bar->showWithTextInputViewContentStrBlock(recorder(), [&](bool on) { switched.push_back(on); });
    settle();
    EXPECT_EQ(orvi::test::imageName(bar->switchBtn()->currentImage()), "btn_gag_2");
    platform::touch::tap(*bar->switchBtn());
    EXPECT_EQ(orvi::test::imageName(bar->switchBtn()->currentImage()), "btn_gag_1");
    // The block gets the new state, false, and not the state before the tap.
    EXPECT_EQ(switched, (std::vector<bool>{false}));
    EXPECT_TRUE(shown(*bar));
    // The sum is 80.5, which a double holds exactly, so a plain comparison is enough.
    EXPECT_EQ(bar->textField()->frame().minX(), 10 + 50 + 10 + 0.5 + 10);
    platform::saveSnapshot(*window, "chat-input-bar-teacher");
    // A tap on the dim layer above the room hides the bar.
    platform::touch::tap(*window, {100, 100});
    // Unlike the text bar, this one keeps the tap from the room beneath it.
    EXPECT_EQ(roomTaps, 0);
    settle();
    EXPECT_FALSE(shown(*bar));
    auto again = OVSwitchInputView::create();
    again->showWithTextInputViewContentStrBlock(recorder(), nullptr);
    settle();
    again->textField()->typeText("hi");
    platform::touch::tap(*again->sendButton());
    // The list holds "hi" alone, which also shows that hiding the first bar by its dim layer sent
    // nothing.
    EXPECT_EQ(sent, (std::vector<std::string>{"hi"}));
}

TEST_F(ChatInputBar, BarWithoutButtonsHandsOverEmptyTexts) {
    auto bar = OVLiveTextInputView::create();
    bar->showWithTextInputViewContentStrBlock(recorder());
    settle();
    bar->textField()->typeText("hello");
    bar->textField()->pressReturn();
    settle();
    // One press of Return gives two calls: the typed text first, then an empty one as the bar
    // closes. A receiver of this bar's texts has to expect the trailing empty one.
    EXPECT_EQ(sent, (std::vector<std::string>{"hello", ""}));
    EXPECT_FALSE(shown(*bar));
    // The keyboard going down closes it with "".
    sent.clear();
    auto other = OVLiveTextInputView::create();
    other->showWithTextInputViewContentStrBlock(recorder());
    settle();
    // Takes the focus from the field without Return or close(), the way the keyboard is dismissed
    // from outside the bar.
    window->endEditing(true);
    settle();
    EXPECT_EQ(sent, (std::vector<std::string>{""}));
    EXPECT_FALSE(shown(*other));
}

}  // namespace
