// The certification result pop-ups (choice by state, layout, what closes them and what the close
// button writes and sends) and the refused page.
#include "app/profile/CertificationResultAlert.h"
#include "app/profile/OVAuditFailureViewController.h"
#include "app/profile/OVEditPerAndinsViewController.h"
#include "app/tests/ProfileTestSupport.h"
#include "foundation/records/OVUserExtendsModel.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

using orvi::profile::CertificationResultAlert;

// Shows the pop-up for a certification state and checks its class, its layout and which touches
// close it. Tapping the close button acknowledges the result: window_flag becomes 1 in the session
// user's stored user_extends, and openwindow.do is sent. Closing by a tap outside, or using the
// edit button, does neither. Tests therefore store a known text with storeExtends(), act on the
// pop-up, then compare storedExtends() and the requests that reached the server. The last test
// follows the refused page to the edit form and back.
class AuditResultTest : public ProfileTest {
protected:
    static constexpr const char* kOpenWindowPath = "/orvi/api/user/openwindow.do";

    // Stores `extendsText` as the session user's user_extends.
    void storeExtends(const std::optional<std::string>& extendsText) {
        auto session = RootClass::rootEntity();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(session && session->user);
        session->user->user_extends = extendsText;
        // Written back to the store, because storedExtends() starts again from rootEntity().
        ASSERT_TRUE(session->saveRoot());
    }
    // Gives an empty optional both without a session and for a user without an extension text.
    std::optional<std::string> storedExtends() {
        auto session = RootClass::rootEntity();
        return session && session->user ? session->user->user_extends : std::nullopt;
    }
    std::shared_ptr<CertificationResultAlert> show(int64_t state) {
        auto alert = orvi::profile::certificationResultAlert(state);
        EXPECT_TRUE(alert);
        // ASSERT cannot be used in a function that returns a value, so a missing pop-up is
        // reported above and handed on as null for the caller to assert on.
        if (!alert) return nullptr;
        alert->showInView(window);
        platform::touch::wait(0.4);  // slides in
        window->layoutIfNeeded();
        return alert;
    }
    // False when the pop-up is still in its superview at the end of the wait, so callers assert on
    // it before showing another.
    bool gone(const std::shared_ptr<CertificationResultAlert>& alert) {
        return loopback::runUntil([&] { return !alert->superview(); });
    }
};

TEST_F(AuditResultTest, TheStateChoosesThePopUp) {
    // States 3 and 7 share the refused pop-up; 0 and -1 give no pop-up at all, so callers have to
    // expect null.
    const struct {
        int64_t state;
        const char* className;
    } cases[] = {{1, "OVReviewingAlertView"},
                 {2, "OVReviewPassAlertView"},
                 {3, "OVNoReviewPassAlertView"},
                 {7, "OVNoReviewPassAlertView"},
                 {0, nullptr},
                 {-1, nullptr}};
    for (const auto& c : cases) {
        auto alert = orvi::profile::certificationResultAlert(c.state);
        if (!c.className) {
            EXPECT_FALSE(alert) << c.state;
            continue;
        }
        ASSERT_TRUE(alert) << c.state;
        EXPECT_EQ(alert->className(), c.className);
        EXPECT_TRUE(alert->shadowTap());
        EXPECT_EQ(alert->hasAnimation(), OVPopShadowView::kAnimationSlide);
        EXPECT_EQ(alert->whiteBg()->tag(), OVPopShadowView::kContentBoxTag);
    }
}

TEST_F(AuditResultTest, ThePopUpsAreLaidOutUnderTheirCloseButton) {
    const struct {
        int64_t state;
        const char* name;
        const char* headline;
        const char* explanationStart;
        platform::TextAlignment alignment;
    } cases[] = {
        {1, "result-under-review", "审核中...", "您提交的认证正在审核", platform::TextAlignment::Center},
        {2, "result-approved", "恭喜，审核通过!", "您提交的认证已经通过审核",
         platform::TextAlignment::Natural},
        {3, "result-refused", "抱歉，审核未通过!", "您提交的认证未通过审核", platform::TextAlignment::Center},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto alert = show(c.state);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->frame(), window->bounds());
        // Centred in a window 375 wide: the left edge is at 62.5 and the right edge at 312.5.
        const platform::Rect box{(375 - 250) / 2.0, 180, 250, 350};
        EXPECT_EQ(alert->whiteBg()->frame(), box);
        // The button ends level with the box, so it starts at 312.5 - 24 = 288.5. Its top is 180 -
        // 20 - 24 = 136 and its bottom 160, from where the line of height 20 reaches the box at
        // 180.
        EXPECT_EQ(alert->btn()->frame(), (platform::Rect{box.maxX() - 24, 180 - 20 - 24, 24, 24}));
        EXPECT_EQ(alert->whiteLine()->frame(),
                  (platform::Rect{alert->btn()->frame().midX() - 0.5, alert->btn()->frame().maxY(), 1, 20}));
        // From here on the frames are relative to the box: the image is at (250 - 168) / 2 = 41,
        // the headline at 40 + 156 + 15 = 211, and 125 is the middle.
        EXPECT_EQ(alert->imgView()->frame(), (platform::Rect{(250 - 168) / 2.0, 40, 168, 156}));
        EXPECT_EQ(alert->redL()->frame().minY(), 40 + 156 + 15);
        EXPECT_DOUBLE_EQ(alert->redL()->frame().midX(), 125);
        EXPECT_EQ(alert->grayL()->frame().minY(), alert->redL()->frame().maxY() + 10);
        EXPECT_DOUBLE_EQ(alert->grayL()->frame().midX(), 125);
        EXPECT_EQ(alert->redL()->text(), c.headline);
        EXPECT_TRUE(alert->grayL()->text().starts_with(c.explanationStart));
        EXPECT_EQ(alert->grayL()->textAlignment(), c.alignment);
        // Only this state's explanation is checked for its side margins, 10 on each side of the
        // 250 wide box.
        if (c.state == 1) {
            EXPECT_EQ(alert->grayL()->frame().minX(), 10);
            EXPECT_EQ(alert->grayL()->frame().maxX(), 240);
        }
        ViewSnapshot shot(*window, c.name);
        for (const auto* v : {static_cast<platform::View*>(alert->imgView().get()),
                              static_cast<platform::View*>(alert->redL().get()),
                              static_cast<platform::View*>(alert->grayL().get()),
                              static_cast<platform::View*>(alert->btn().get())})
            EXPECT_TRUE(shot.showsContent(*v)) << v->className();
        // A point just inside the corner, to prove that the box itself is filled white over the
        // dimmed window.
        EXPECT_EQ(shot.colorAt({box.minX() + 5, box.minY() + 5}), platform::Color::white());
        // The cast is null for the other two classes, which skips the edit button's checks.
        if (auto refused = std::dynamic_pointer_cast<OVNoReviewPassAlertView>(alert)) {
            const auto edit = refused->editBtn()->frame();
            EXPECT_EQ(edit.size, (platform::Size{180, 40}));
            EXPECT_EQ(edit.minY(), alert->grayL()->frame().maxY() + 20);
            EXPECT_DOUBLE_EQ(edit.midX(), 125);
            // The button hangs below a text of variable height, so this guards against a longer
            // text pushing it out of the box, which is 350 high.
            EXPECT_LE(edit.maxY(), 350);
            EXPECT_EQ(refused->editBtn()->currentTitle(), "编辑信息");
            EXPECT_TRUE(shot.showsContent(*refused->editBtn()));
        }
        // Closed from code and waited for, so the next state's pop-up is not drawn over this one.
        alert->hidden();
        ASSERT_TRUE(gone(alert));
    }
}

TEST_F(AuditResultTest, TapsInTheBoxDoNothingAndTapsOutsideCloseWithoutAcknowledging) {
    storeExtends(R"({"user_intro":"老师","window_flag":0})");
    auto alert = show(2);
    ASSERT_TRUE(alert);
    for (const auto& v :
         {alert->whiteBg(), std::shared_ptr<platform::View>(alert->imgView()),
          std::shared_ptr<platform::View>(alert->redL()), std::shared_ptr<platform::View>(alert->grayL())}) {
        platform::touch::tap(*v);
        // Waits as long as show() allows for the slide, so that a pop-up wrongly closing would
        // have had time to start.
        platform::touch::wait(0.4);
        EXPECT_TRUE(alert->isShowing()) << v->className();
    }
    // The white bar under the close button is outside the box.
    platform::touch::tap(*alert->whiteLine());
    ASSERT_TRUE(gone(alert));

    auto again = show(3);
    ASSERT_TRUE(again);
    platform::touch::tap(*window, {20, 760});  // the dimmed area
    ASSERT_TRUE(gone(again));
    // A request sent by mistake would need time to arrive, so the count is taken only after this
    // run.
    platform::RunLoop::main().runFor(0.3);
    EXPECT_EQ(count(kOpenWindowPath), 0u);
    // Compares the raw text, so even rewriting the same values in another form would fail.
    EXPECT_EQ(storedExtends(), R"({"user_intro":"老师","window_flag":0})");
}

TEST_F(AuditResultTest, EachCloseButtonAcknowledgesKeepingTheIntroduction) {
    for (int64_t state : {1, 2, 3}) {
        SCOPED_TRACE(state);
        // Sets the flag back to 0 on each pass, otherwise the acknowledgement of the pass before
        // would already satisfy the check.
        storeExtends(R"({"user_intro":"老师","window_flag":0})");
        auto alert = show(state);
        ASSERT_TRUE(alert);
        platform::touch::tap(*alert->btn());
        ASSERT_TRUE(gone(alert));
        auto record = OVUserExtendsModel::fromUserExtends(storedExtends());
        ASSERT_TRUE(record);
        EXPECT_EQ(record->window_flag, 1);
        EXPECT_EQ(record->user_intro, "老师");
        // The states run 1, 2, 3 and each pass sends one request, so the state is also the number
        // of requests expected so far. Adding or reordering states breaks this.
        ASSERT_TRUE(waitFor(kOpenWindowPath, size_t(state)));
        EXPECT_EQ(bodies(kOpenWindowPath).back(), (platform::Json{{"user_device", "device-profile"},
                                                                  {"user_token", "tok-loopback-1"},
                                                                  {"window_flag", 1}}));
    }
    // The service keeps the flag for the next sign-in.
    auto kept = platform::Json::parse(api.userExtends(api.account().userId));
    EXPECT_EQ(kept["window_flag"], 1);
}

TEST_F(AuditResultTest, AnUnreadableExtensionBecomesAnAcknowledgedRecord) {
    // No text, an empty text, text that is not JSON, JSON that is not an object, and an object cut
    // off in the middle. Each is replaced by a new record that holds only the flag.
    const std::optional<std::string> cases[] = {std::nullopt, "", "plain text", "[1,2]", "{\"window_flag\":"};
    for (const auto& text : cases) {
        SCOPED_TRACE(text.value_or("(none)"));
        storeExtends(text);
        orvi::profile::acknowledgeCertificationResult();
        EXPECT_EQ(storedExtends(), R"({"window_flag":1})");
        EXPECT_EQ(OVUserExtendsModel::windowFlagOf(storedExtends()), 1);
    }
    // Every case sends its request, however unreadable the stored text was.
    EXPECT_TRUE(waitFor(kOpenWindowPath, std::size(cases)));
}

TEST_F(AuditResultTest, WithoutASessionNothingIsWrittenAndTheRequestGoesOutEmpty) {
    // Acknowledging must not create a session. The request still goes out, with an empty device
    // and an empty token.
    RootClass::deleteRoot();
    orvi::profile::acknowledgeCertificationResult();
    EXPECT_FALSE(RootClass::rootEntity());
    ASSERT_TRUE(waitFor(kOpenWindowPath, 1));
    EXPECT_EQ(bodies(kOpenWindowPath)[0],
              (platform::Json{{"user_device", ""}, {"user_token", ""}, {"window_flag", 1}}));
}

TEST_F(AuditResultTest, TheRefusedPopUpsEditButtonRunsOnlyTheCallersAction) {
    storeExtends(R"({"window_flag":0})");
    auto alert = std::dynamic_pointer_cast<OVNoReviewPassAlertView>(show(3));
    ASSERT_TRUE(alert);
    int edits = 0;
    // The action is added by the caller; the button has no closing or acknowledging of its own, so
    // the pop-up stays up and the stored flag stays 0.
    alert->editBtn()->addAction([&](platform::Control&) { ++edits; }, platform::ControlEventTouchUpInside);
    platform::touch::tap(*alert->editBtn());
    platform::touch::wait(0.4);
    EXPECT_EQ(edits, 1);
    EXPECT_TRUE(alert->isShowing());
    EXPECT_EQ(count(kOpenWindowPath), 0u);
    EXPECT_EQ(storedExtends(), R"({"window_flag":0})");
}

TEST_F(AuditResultTest, TheRefusedPageLeadsToTheEditFormAndBack) {
    auto page = push<OVAuditFailureViewController>();
    EXPECT_EQ(page->title(), "审核失败");
    EXPECT_EQ(page->auditL()->text(), "抱歉，审核失败!");
    EXPECT_EQ(page->label()->text(), "您提交的认证未通过审核，编辑认证信息重新审核～");
    EXPECT_EQ(page->label()->numberOfLines(), 2);
    EXPECT_EQ(page->editBtn()->currentTitle(), "编辑信息");
    // Centred at (375 - 168) / 2 = 103.5. The headline follows at 66 + 156 + 48 = 270, and the
    // parts below it are placed relative to the one above.
    EXPECT_EQ(page->image()->frame(), (platform::Rect{(375 - 168) / 2.0, 66, 168, 156}));
    EXPECT_EQ(page->auditL()->frame().minY(), 66 + 156 + 48);
    EXPECT_EQ(page->label()->frame().minY(), page->auditL()->frame().maxY() + 13);
    EXPECT_EQ(page->label()->frame().minX(), 30);
    EXPECT_EQ(page->label()->frame().maxX(), 375 - 30);
    EXPECT_EQ(page->editBtn()->frame(),
              (platform::Rect{10, page->label()->frame().maxY() + 56, 375 - 20, 50}));
    ViewSnapshot shot(*window, "refused-page");
    for (const auto* v : {static_cast<const platform::View*>(page->image().get()),
                          static_cast<const platform::View*>(page->auditL().get()),
                          static_cast<const platform::View*>(page->label().get()),
                          static_cast<const platform::View*>(page->editBtn().get())})
        EXPECT_TRUE(shot.showsContent(*v)) << v->className();

    platform::touch::tap(*page->editBtn());
    // Three controllers: the root, this page and the edit form on top.
    ASSERT_TRUE(loopback::runUntil([&] { return nav->viewControllers().size() == 3; }));
    EXPECT_TRUE(std::dynamic_pointer_cast<OVEditPerAndinsViewController>(nav->viewControllers().back()));
    EXPECT_EQ(nav->viewControllers()[1], page);
    // Popped without animation and laid out at once, so that the back button is in place for the
    // tap below.
    nav->popViewController(false);
    window->layoutIfNeeded();

    auto back = platform::backItemButton(page->navigationItem().leftBarButtonItem());
    ASSERT_TRUE(back);
    platform::touch::tap(*back);
    ASSERT_TRUE(loopback::runUntil([&] { return nav->viewControllers().size() == 1; }));
    EXPECT_EQ(nav->viewControllers()[0], root);
}

}  // namespace
}  // namespace orvi::test
