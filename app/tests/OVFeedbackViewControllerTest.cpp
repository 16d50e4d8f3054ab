// The feedback form: the counter and the 500-unit limit, empty and blank texts, the body, the
// answer's alert and the way back, a refusal, the page's moves around the contact field, session off.
#include "app/profile/OVFeedbackViewController.h"

#include "app/tests/ProfileTestSupport.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/popups/OVAlertOneBtn.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

class FeedbackTest : public ProfileTest {
protected:
    std::shared_ptr<OVFeedbackViewController> open() {
        form = push<OVFeedbackViewController>();
        return form;
    }
    std::shared_ptr<OVAlertOneBtn> alert() const {
        for (auto& v : window->subviews())
            if (auto a = std::dynamic_pointer_cast<OVAlertOneBtn>(v)) return a;
        return nullptr;
    }
    std::shared_ptr<OVFeedbackViewController> form;
};

TEST_F(FeedbackTest, CounterAndLimit) {
    open();
    EXPECT_EQ(form->title(), "意见反馈");
    EXPECT_EQ(form->leftLabel()->text(), "1");
    EXPECT_EQ(form->rightLabel()->text(), "/500");
    EXPECT_EQ(form->messageView()->frame(), (platform::Rect{10, 20, 355, 195}));
    EXPECT_EQ(form->QQField()->frame(), (platform::Rect{10, 230, 355, 44}));
    EXPECT_EQ(form->submitBtn()->frame(), (platform::Rect{10, 314, 355, 44}));
    ViewSnapshot empty(*window, "feedback-empty");
    EXPECT_TRUE(empty.showsContent(*form->messageView()));  // the placeholder
    EXPECT_TRUE(empty.showsContent(*form->leftLabel()));
    EXPECT_TRUE(empty.showsContent(*form->rightLabel()));
    EXPECT_TRUE(empty.showsContent(*form->QQField()));
    EXPECT_TRUE(empty.showsContent(*form->submitBtn()));

    form->messageView()->typeText("a");
    form->messageView()->deleteBackward();
    EXPECT_EQ(form->leftLabel()->text(), "1");

    // 600 pasted (CJK and an emoji at the cut): 500 units, never half a character.
    std::string text(499, 'x');
    text += "😀";
    text += std::string(99, 'y');
    form->messageView()->insertText(text);
    EXPECT_EQ(form->messageView()->text(), std::string(499, 'x'));
    EXPECT_EQ(hudTexts(), (std::vector<std::string>{"最多输入500个字"}));
    hideHUDs();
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
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(count(kFeedbackPath), 0u);
    hideHUDs();

    form->messageView()->typeText("   ");
    platform::touch::tap(*form->submitBtn());
    ASSERT_TRUE(loopback::runUntil([&] { return alert() != nullptr; }));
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
    push<OVBaseViewController>();
    nav->popToRootViewController(false);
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
    platform::RunLoop::main().runFor(0.3);
    EXPECT_FALSE(alert());
    EXPECT_EQ(nav->topViewController(), form);
    EXPECT_EQ(form->messageView()->text(), "好用");
}

TEST_F(FeedbackTest, ThePageMovesForTheContactField) {
    struct Case {
        const char* model;
        bool pad;
        std::optional<double> end;  // nothing: never moves
    };
    const Case cases[] = {
        {"iPhone10,3", false, 84}, {"iPhone11,2", false, 64}, {"iPad8,1", true, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        platform::Device::current().setModelIdentifier(c.model);
        platform::Device::current().setIdiom(c.pad ? platform::DeviceIdiom::Pad
                                                   : platform::DeviceIdiom::Phone);
        open();
        auto page = form->page();
        const double rest = page->frame().minY();
        ASSERT_TRUE(form->QQField()->becomeFirstResponder());
        EXPECT_EQ(page->frame().minY(), c.end ? -50 : rest);
        form->QQField()->resignFirstResponder();
        EXPECT_EQ(page->frame().minY(), c.end.value_or(rest));
        if (c.pad) {
            EXPECT_EQ(form->submitBtn()->frame().size.width, 375);
        }
        nav->popViewController(false);
    }
}

TEST_F(FeedbackTest, SessionOffIsPassedOn) {
    auto manager = connectManager();
    open();
    manager->onSecretSessionOff();
    EXPECT_EQ(posted, (std::vector<std::string>{"NotificationOnSessionOff"}));
}

}  // namespace
}  // namespace orvi::test
