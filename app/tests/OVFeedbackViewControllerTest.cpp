// The feedback form: the counter and the 500-unit limit, empty and blank texts, the body, the
// answer's alert and the way back, a refusal, the page's moves around the contact field, session off.
#include "app/profile/OVFeedbackViewController.h"

#include "app/tests/ProfileTestSupport.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/popups/OVAlertOneBtn.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

// Drives the feedback form by simulated typing and taps, then checks what the window shows and
// which bodies reach the loopback service. Tests push a form with open(), which keeps it in a
// shared field, and find the answer's alert through alert(). Replies are handled only while the
// run loop turns, so a test waits before it reads a result. Notices are hidden between steps, so
// that the next comparison sees only new ones.
class FeedbackTest : public ProfileTest {
protected:
    std::shared_ptr<OVFeedbackViewController> open() {
        form = push<OVFeedbackViewController>();
        return form;
    }
    // Looks only at the window's direct subviews and gives null until an alert is there, so it
    // also serves as the condition to wait on.
    std::shared_ptr<OVAlertOneBtn> alert() const {
        for (auto& v : window->subviews())
            if (auto a = std::dynamic_pointer_cast<OVAlertOneBtn>(v)) return a;
        return nullptr;
    }
    // This is a strong reference: a popped form stays alive until the field is reset or open()
    // replaces it.
    std::shared_ptr<OVFeedbackViewController> form;
};

TEST_F(FeedbackTest, CounterAndLimit) {
    open();
    EXPECT_EQ(form->title(), "意见反馈");
    // The counter of an empty form reads 1, not 0.
    EXPECT_EQ(form->leftLabel()->text(), "1");
    EXPECT_EQ(form->rightLabel()->text(), "/500");
    // The three boxes stack with 10 points at each side: the text ends at 215, the field runs from
    // 230 to 274, and the button starts 40 below it.
    EXPECT_EQ(form->messageView()->frame(), (platform::Rect{10, 20, 355, 195}));
    EXPECT_EQ(form->QQField()->frame(), (platform::Rect{10, 230, 355, 44}));
    EXPECT_EQ(form->submitBtn()->frame(), (platform::Rect{10, 314, 355, 44}));
    ViewSnapshot empty(*window, "feedback-empty");
    EXPECT_TRUE(empty.showsContent(*form->messageView()));  // the placeholder
    EXPECT_TRUE(empty.showsContent(*form->leftLabel()));
    EXPECT_TRUE(empty.showsContent(*form->rightLabel()));
    EXPECT_TRUE(empty.showsContent(*form->QQField()));
    EXPECT_TRUE(empty.showsContent(*form->submitBtn()));

    // Typing and deleting one letter must bring the counter back to its opening value.
    form->messageView()->typeText("a");
    form->messageView()->deleteBackward();
    EXPECT_EQ(form->leftLabel()->text(), "1");

    // 600 pasted (CJK and an emoji at the cut): 500 units, never half a character.
    std::string text(499, 'x');
    // The emoji takes two UTF-16 units, so 499 + 2 would pass 500. It is dropped whole and the
    // text stops at 499.
    text += "😀";
    text += std::string(99, 'y');
    form->messageView()->insertText(text);
    EXPECT_EQ(form->messageView()->text(), std::string(499, 'x'));
    EXPECT_EQ(hudTexts(), (std::vector<std::string>{"最多输入500个字"}));
    hideHUDs();
    // Without clearing, the 499 units already there would leave room for a single "z".
    form->messageView()->setText("");
    form->messageView()->insertText(std::string(600, 'z'));
    EXPECT_EQ(form->messageView()->text(), std::string(500, 'z'));
    EXPECT_EQ(form->leftLabel()->text(), "500");
    ViewSnapshot full(*window, "feedback-full");
    EXPECT_TRUE(full.showsContent(*form->messageView()));
}

TEST_F(FeedbackTest, SendsTheTextAsEnteredAndConfirms) {
    open();
    platform::touch::tap(*form->submitBtn());
    EXPECT_EQ(hudTexts(), (std::vector<std::string>{"请输入您要反馈的意见"}));
    // Gives a request sent by mistake time to arrive; a count taken at once would prove nothing.
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(count(kFeedbackPath), 0u);
    hideHUDs();

    // Spaces are not trimmed: they count as text and go out unchanged.
    form->messageView()->typeText("   ");
    platform::touch::tap(*form->submitBtn());
    ASSERT_TRUE(loopback::runUntil([&] { return alert() != nullptr; }));
    // The whole body is compared, so an extra or lost key fails too. An untouched contact field is
    // sent as an empty string.
    EXPECT_EQ(bodies(kFeedbackPath).back(), (platform::Json{{"content", "   "},
                                                            {"contact", ""},
                                                            {"user_device", "device-profile"},
                                                            {"user_token", "tok-loopback-1"}}));
    EXPECT_EQ(alert()->content()->text(), "提交成功");
    ViewSnapshot(*window, "feedback-sent");
    platform::touch::tap(*alert()->doneBtn());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(api.certifications().feedback().back()["content"], "   ");
}

TEST_F(FeedbackTest, TheAlertDoesNothingOnceTheFormIsGone) {
    open();
    form->messageView()->typeText("好用");
    form->QQField()->typeText("12345");
    platform::touch::tap(*form->submitBtn());
    ASSERT_TRUE(loopback::runUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(bodies(kFeedbackPath).back()["contact"], "12345");
    // The alert hangs on the window, so it outlives the pages. Going to the root removes this page
    // and the form below it.
    push<OVBaseViewController>();
    nav->popToRootViewController(false);
    // Drops the test's own reference, so that the fixture no longer keeps the form alive when the
    // button is tapped.
    form.reset();
    platform::touch::tap(*alert()->doneBtn());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(FeedbackTest, ARefusalKeepsTheForm) {
    open();
    api.certifications().refuse(5);
    form->messageView()->typeText("好用");
    platform::touch::tap(*form->submitBtn());
    ASSERT_TRUE(waitFor(kFeedbackPath, 1));
    // waitFor covers the request's arrival; the refusal still has to travel back and be handled.
    platform::RunLoop::main().runFor(0.3);
    EXPECT_FALSE(alert());
    EXPECT_EQ(nav->topViewController(), form);
    EXPECT_EQ(form->messageView()->text(), "好用");
}

TEST_F(FeedbackTest, ThePageMovesForTheContactFieldOnlyAsFarAsTheKeyboardNeeds) {
    struct Case {
        const char* model;
        bool pad;
        double keyboard;  // its height
        double lift;      // how far the page goes up while the contact field is edited
    };
    // The field's bottom stands at 88 + 274 in the window; 10 points stay between it and the keyboard.
    const Case cases[] = {{"iPhone10,3", false, 291, 0},
                          {"iPhone11,2", false, 291, 0},
                          {"iPhone10,3", false, 500, 88 + 274 + 10 - (812 - 500)},
                          {"iPad8,1", true, 291, 0}};
    // With a height of 500 the keyboard starts at 812 - 500 = 312, while the field needs 88 + 274
    // + 10 = 372, so the page rises 60. At 291 the keyboard starts at 521 and nothing moves.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.keyboard));
        platform::Device::current().setModelIdentifier(c.model);
        platform::Device::current().setIdiom(c.pad ? platform::DeviceIdiom::Pad
                                                   : platform::DeviceIdiom::Phone);
        platform::Keyboard::shared().setHeight(c.keyboard);
        open();
        auto page = form->page();
        const auto bar = nav->navigationBar();
        // The bar is converted to window coordinates, as the field and the text box are below, so
        // the edges can be compared.
        const double barBottom = bar->convertRectTo(bar->bounds(), window.get()).maxY();
        const double rest = page->frame().minY();
        EXPECT_EQ(rest, barBottom) << "the page rests below the bar";
        ASSERT_TRUE(form->QQField()->becomeFirstResponder());
        ASSERT_TRUE(form->QQField()->typeText("12345"));
        EXPECT_EQ(page->frame().minY(), rest - c.lift);
        const auto field = form->QQField()->convertRectTo(form->QQField()->bounds(), window.get());
        EXPECT_LE(field.maxY(), platform::Keyboard::shared().frameAt(true).minY());
        // Checked only without a lift: the text box starts at 88 + 20 = 108, and a rise of 60 puts
        // it at 48, above the bar's bottom.
        if (c.lift == 0) {
            const auto text = form->messageView()->convertRectTo(form->messageView()->bounds(), window.get());
            EXPECT_GE(text.minY(), barBottom) << "the feedback stays below the bar";
        }
        form->QQField()->resignFirstResponder();
        EXPECT_EQ(page->frame().minY(), rest);
        if (c.pad) {
            EXPECT_EQ(form->submitBtn()->frame().size.width, 375);
        }
        // Takes the form off the stack, so the next case does not pile another on top.
        nav->popViewController(false);
    }
    // The keyboard is shared, so a height left set would carry over into later tests.
    platform::Keyboard::shared().setHeight(std::nullopt);
}

TEST_F(FeedbackTest, ALongTextScrollsInsideItsBoxClearOfTheCounter) {
    open();
    std::string text;
    // 60 × 8 units plus the 7 of "the end" make 487, below the limit, so nothing is cut and the
    // caret stands after the last letter.
    for (int i = 0; i < 60; ++i) text += "我的意见和建议，";
    form->messageView()->typeText(text + "the end");
    window->layoutIfNeeded();
    auto& box = *form->messageView();
    EXPECT_GT(box.contentOffset().y, 0);
    // The caret's line stands above the counter.
    const auto caret =
        box.convertRectTo(box.firstRectForRange({box.attributedText().length(), 0}), window.get());
    // Caret and counter are both converted to window coordinates, since the caret's rectangle is
    // given in the text box's own.
    const auto counter = form->leftLabel()->convertRectTo(form->leftLabel()->bounds(), window.get());
    EXPECT_LE(caret.maxY(), counter.minY());
    ViewSnapshot shot(*window, "feedback-long-text");
    EXPECT_TRUE(shot.showsContent(box));
}

TEST_F(FeedbackTest, SessionOffIsPassedOn) {
    auto manager = connectManager();
    open();
    manager->onSecretSessionOff();
    // Comparing the whole list also catches a notification posted twice.
    EXPECT_EQ(posted, (std::vector<std::string>{"NotificationOnSessionOff"}));
}

}  // namespace
}  // namespace orvi::test
