// The view-controller extensions: push, present and back; bar buttons and the pop gesture;
// buttons and titles of screens without a navigation bar; both alert forms; the toast; moving
// out of the keyboard's way. The single-photo picker: ui/tests/SinglePhotoPickerTest.cpp.
#include "foundation/controller/ControllerProxy.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/tests/ImageAssets.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using platform::Rect;
using platform::ViewController;

// Every test starts with a window of its own whose root is a navigation stack holding just home.
// The base fixture keeps a virtual clock, so the tests step through toasts and animations with
// advance() instead of waiting. Handlers append to events, which lets a test check what ran and in
// which order.
struct ViewControllerExtensionsTest : orvi::loopback::VirtualClockTest {
    std::shared_ptr<platform::Window> window = platform::Window::create();
    std::shared_ptr<ViewController> home = std::make_shared<ViewController>();
    std::shared_ptr<platform::NavigationController> nav = platform::NavigationController::create(home);
    std::vector<std::string> events;

    void SetUp() override {
        // This override replaces the base fixture's SetUp, so it has to call it by hand, and does
        // so before the window is shown.
        VirtualClockTest::SetUp();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    // Pushes a fresh controller from whichever one is on top, so repeated calls build a deeper
    // stack. The new controller is returned for comparison.
    std::shared_ptr<ViewController> pushed() {
        auto vc = std::make_shared<ViewController>();
        PushVC::pushVC(*nav->topViewController(), vc);
        return vc;
    }
};

TEST_F(ViewControllerExtensionsTest, PushPresentAndBack) {
    auto details = pushed();
    EXPECT_EQ(nav->topViewController(), details);
    EXPECT_TRUE(details->hidesBottomBarWhenPushed);
    auto more = pushed();
    PushVC::backLastView(*more);
    EXPECT_EQ(nav->topViewController(), details);
    // With these two the stack holds home, details and two more, so going back to the root has to
    // drop three controllers at once, not just one.
    pushed();
    pushed();
    PushVC::backToRootVC(*nav->topViewController());
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    // What is not a controller is ignored.
    PushVC::pushVC(*home, platform::View::create());
    // A null pointer of the right type is a different case from an object of the wrong type, so
    // both are tried.
    PushVC::pushVC(*home, std::shared_ptr<ViewController>());
    PushVC::presentVC(*home, platform::Label::create());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_FALSE(home->presentedViewController());

    auto sheet = std::make_shared<ViewController>();
    PushVC::presentVC(*home, sheet);
    EXPECT_EQ(home->presentedViewController(), sheet);
    // The test sets neither style on the sheet, so both values must come from presentVC.
    EXPECT_EQ(sheet->modalPresentationStyle, platform::ModalPresentationStyle::OverCurrentContext);
    EXPECT_EQ(sheet->modalTransitionStyle, platform::ModalTransitionStyle::CrossDissolve);
}

TEST_F(ViewControllerExtensionsTest, BarButtons) {
    // The image is given an unusual size, 12 by 22, so that the arrow found on the button below
    // can be recognised as this one.
    orvi::ImageAssets assets({{"btn_return", platform::Color::rgb255(200, 30, 30), {12, 22}}});
    auto details = pushed();
    auto back = PushVC::addBackBtn(*details);
    ASSERT_TRUE(back);
    EXPECT_EQ(PushVC::leftOrRightItemBtn(*details, true), back);
    // The bar lays its items out at least 44 points wide; outside a bar the bounds are as given.
    auto loose = std::make_shared<ViewController>();
    EXPECT_EQ(PushVC::addBackBtn(*loose)->bounds(), (Rect{0, 0, 30, 30}));
    // The negative left inset shifts the arrow 16 points to the left within the button. The right
    // button below has no insets.
    EXPECT_EQ(back->contentEdgeInsets(), (platform::EdgeInsets{0, -16, 0, 0}));
    auto arrow = back->imageForState(platform::ControlStateNormal);
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->size(), (platform::Size{12, 22}));
    EXPECT_FALSE(back->titleForState(platform::ControlStateNormal));
    ASSERT_TRUE(orvi::ControllerProxy::existing(*details));
    // The delegate is compared by address: it must be the very proxy attached to details.
    EXPECT_EQ(nav->interactivePopGestureRecognizer()->delegate(),
              orvi::ControllerProxy::existing(*details).get());

    // The handler receives the controller it is called for. Comparing addresses proves that this
    // is details itself.
    auto done = PushVC::addRightBtnName(*details, "完成", [&](ViewController& vc) {
        events.push_back(&vc == details.get() ? "done on details" : "done elsewhere");
    });
    EXPECT_EQ(PushVC::leftOrRightItemBtn(*details, false), done);
    EXPECT_EQ(done->titleForState(platform::ControlStateNormal), "完成");
    EXPECT_EQ(done->titleColorForState(platform::ControlStateNormal), platform::Color::white());
    EXPECT_EQ(done->titleColorForState(platform::ControlStateHighlighted), platform::Color::gray());
    EXPECT_EQ(done->titleLabel()->font().pointSize(), 15);
    EXPECT_EQ(done->contentEdgeInsets(), (platform::EdgeInsets{}));
    EXPECT_EQ(nav->navigationBar()->rightItemViews().size(), 1u);

    platform::touch::tap(*done);
    EXPECT_EQ(events, (std::vector<std::string>{"done on details"}));
    // The back button is tapped last, because the tap takes details off the stack.
    platform::touch::tap(*back);
    EXPECT_EQ(nav->topViewController(), home);
}

TEST_F(ViewControllerExtensionsTest, ScreensWithoutNavigationBar) {
    auto details = pushed();
    // No handler is passed here (the last argument is null), and the tap at the end of the test
    // still goes back.
    auto back =
        PushVC::addBackBtnForHiddenNavigation(*details, "返回", platform::Font::systemFont(14), nullptr);
    auto title = PushVC::addTitleForHiddenNavigation(*details, "课程详情", platform::Color::black(),
                                                     platform::Font::boldSystemFont(17));
    // The frames are read below, so a layout pass is forced first.
    details->view()->layoutIfNeeded();
    EXPECT_EQ(back->frame(), (Rect{0, 24, 60, 30}));
    EXPECT_EQ(back->titleColorForState(platform::ControlStateNormal), platform::Color::white());
    EXPECT_EQ(back->titleLabel()->font(), platform::Font::systemFont(14));
    const double w = details->view()->bounds().size.width;
    // The title is centred across the view: a width of 375 gives x = 62.5. Its middle is at 29 +
    // 10 = 39, the same height as the back button's, 24 + 15.
    EXPECT_EQ(title->frame(), (Rect{(w - 250) / 2, 29, 250, 20}));
    EXPECT_EQ(title->text(), "课程详情");
    EXPECT_EQ(title->textAlignment(), platform::TextAlignment::Center);
    platform::touch::tap(*back);
    EXPECT_EQ(nav->topViewController(), home);
}

TEST_F(ViewControllerExtensionsTest, BothAlertFormsRunTheRightHandler) {
    // Makes a handler that records the given word. The word is captured by value because the
    // handler outlives this call.
    auto note = [this](std::string what) {
        return [this, what](platform::AlertAction&) { events.push_back(what); };
    };
    auto alert = PushVC::showAlertTitle(*home, "提示", "确定删除？", "确定", "取消", note("done"));
    ASSERT_EQ(platform::AlertController::presentedAlert(), alert);
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title(), "确定");
    EXPECT_EQ(alert->actions()[0]->style(), platform::AlertActionStyle::Default);
    EXPECT_EQ(alert->actions()[1]->style(), platform::AlertActionStyle::Cancel);
    // This alert was given no cancel handler, so the press must record nothing. The list checked
    // below would otherwise hold three entries.
    alert->pressAction("取消");
    alert = PushVC::showAlertTitle(*home, "提示", std::nullopt, "确定", "取消", note("done"), note("cancel"));
    alert->pressAction("取消");
    alert = PushVC::showAlertTitle(*home, "提示", std::nullopt, "确定", "取消", note("done"), note("cancel"));
    alert->pressAction("确定");
    EXPECT_EQ(events, (std::vector<std::string>{"cancel", "done"}));

    events.clear();
    auto old = PushVC::showIOS7AlertTitle(
        *home, "提示", "退出？", "退出", "取消", [this] { events.push_back("old done"); },
        [this] { events.push_back("old cancel"); });
    // In this form the cancel button comes first, at index 0, and the confirming button second.
    // The other form lists its cancel action last. The presses below go by index, so the order
    // matters to them.
    EXPECT_EQ(old->buttonTitles(), (std::vector<std::string>{"取消", "退出"}));
    EXPECT_EQ(old->cancelButtonIndex(), 0);
    old->pressButton(1);
    auto next = PushVC::showIOS7AlertTitle(
        *home, "提示", "退出？", "退出", "取消", [this] { events.push_back("done"); },
        [this] { events.push_back("cancel"); });
    next->pressButton(0);
    auto noCancel =
        PushVC::showIOS7AlertTitle(*home, "提示", "", "好", "算了", [this] { events.push_back("done"); }, {});
    noCancel->pressButton(0);  // no cancel handler: nothing
    // Three buttons were pressed on three alerts: index 1 ran the first one's done handler, index
    // 0 the second one's cancel handler, and index 0 on the third ran nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"old done", "cancel"}));
}

// The first call, at 0 s, asks for 2 s; the second, at 1 s, asks for 5 s. The text changes at
// once, but the label still hides at 2 s: it is visible at 1.99 s and hidden at 2.01 s.
TEST_F(ViewControllerExtensionsTest, ToastKeepsItsFirstHideTime) {
    auto label = platform::Label::create();
    label->setHidden(true);
    PushVC::showToHidenToast(*home, "已复制", label, 2);
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), "已复制");
    advance(1);
    PushVC::showToHidenToast(*home, "再次复制", label, 5);
    EXPECT_EQ(label->text(), "再次复制");
    advance(0.99);
    EXPECT_FALSE(label->isHidden());
    advance(0.02);
    EXPECT_TRUE(label->isHidden());
    // This moves to 7.01 s, past the 6 s at which the second call's own five seconds would end, to
    // show that the label stays hidden.
    advance(5);
    EXPECT_TRUE(label->isHidden());
}

TEST_F(ViewControllerExtensionsTest, KeyboardMoveAndScreenWidth) {
    auto view = home->view();
    PushVC::autoMovekeyBoard(*home, 120);
    // The transform holds its final value as soon as the call returns, while the animation towards
    // it is still in flight.
    EXPECT_EQ(view->transform(), platform::AffineTransform::translation(0, -120));
    auto inFlight = platform::blockAnimationsInFlight();
    ASSERT_EQ(inFlight.size(), 1u);
    EXPECT_DOUBLE_EQ(inFlight[0].duration, 0.3);
    // The first move is given its full 0.3 s before the view is sent back. A distance of 0 must
    // give the identity again, not a further shift.
    advance(0.3);
    PushVC::autoMovekeyBoard(*home, 0);
    EXPECT_EQ(view->transform(), platform::AffineTransform::identity());
    EXPECT_EQ(PushVC::cellContentViewWith(*home), 375);
}

}  // namespace
