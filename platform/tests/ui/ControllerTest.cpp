// View controllers: lazy views, appearance callbacks in the platform order across push, pop,
// present, dismiss, tab switches and root switches, child controllers, bar items, and release of
// controllers that leave (checked through weak references).
#include "platform/core/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

using Events = std::vector<std::string>;

// Writes each of its five callbacks as "name.event" into one log shared by all the controllers of
// a test, so a single comparison checks the order between controllers as well as within one. The
// animated flag is ignored, which is why animated and unanimated transitions can be compared with
// the same kind of list.
class ControllerRecorder : public ViewController {
public:
    // The log is kept by reference, so it must outlive every recorder that writes to it.
    ControllerRecorder(std::string name, Events& log) : name_(std::move(name)), log_(log) {}
    std::string className() const override { return "ControllerRecorder"; }
    void viewDidLoad() override { log_.push_back(name_ + ".load"); }
    void viewWillAppear(bool) override { log_.push_back(name_ + ".willAppear"); }
    void viewDidAppear(bool) override { log_.push_back(name_ + ".didAppear"); }
    void viewWillDisappear(bool) override { log_.push_back(name_ + ".willDisappear"); }
    void viewDidDisappear(bool) override { log_.push_back(name_ + ".didDisappear"); }

private:
    std::string name_;
    Events& log_;
};

class ControllerTest : public ::testing::Test {
protected:
    std::shared_ptr<ControllerRecorder> make(const std::string& name) {
        return std::make_shared<ControllerRecorder>(name, log);
    }
    // Shows `root` in a visible key window and forgets the callbacks so far.
    void show(const std::shared_ptr<ViewController>& root) {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // Clearing here lets a test's first take() begin after the root has loaded and appeared.
        log.clear();
    }
    // Hands over what was logged since the last call and leaves the same vector empty, so the
    // recorders' references stay valid and each check covers only its own step.
    Events take() { return std::exchange(log, {}); }

    // Declared before the window on purpose: members are destroyed in reverse order, so
    // controllers that go away with the window can still write to the log.
    Events log;
    std::shared_ptr<Window> window = Window::create();
};

TEST_F(ControllerTest, ViewLoadsLazilyOnceAndAppearsWhenTheWindowShows) {
    auto a = make("a");
    EXPECT_FALSE(a->isViewLoaded());
    window->setRootViewController(a);  // hidden window: loaded, not yet shown
    EXPECT_EQ(take(), (Events{"a.load"}));
    window->makeKeyAndVisible();
    EXPECT_EQ(take(), (Events{"a.willAppear", "a.didAppear"}));
    EXPECT_EQ(window->contentView(), a->view());
    EXPECT_EQ(a->view()->frame(), window->bounds());
    // Asking for the view again must not load it again. The empty log two checks further down
    // covers this call as well as the ignored transition.
    a->view();
    a->beginAppearanceTransition(true, false);  // already visible: ignored
    a->endAppearanceTransition();
    EXPECT_TRUE(take().empty());
}

// The weak pointer lives outside the inner block and the strong one inside it, so after the block
// the navigation stack is what keeps b alive.
TEST_F(ControllerTest, PushAndPopFollowThePlatformOrderAndReleaseThePopped) {
    auto root = make("root");
    auto nav = NavigationController::create(root);
    show(nav);
    std::weak_ptr<ViewController> weakB;
    {
        auto b = make("b");
        weakB = b;
        b->setTitle("详情");
        nav->pushViewController(b, true);
        // The new view loads before anything disappears. Then both "will" callbacks come before
        // both "did" callbacks, with the leaving controller first in each pair.
        EXPECT_EQ(take(), (Events{"b.load", "root.willDisappear", "b.willAppear", "root.didDisappear",
                                  "b.didAppear"}));
        EXPECT_EQ(b->navigationController(), nav);
        EXPECT_EQ(b->parentViewController(), nav);
        EXPECT_TRUE(b->view()->isDescendantOf(nav->view().get()));
        EXPECT_FALSE(root->view()->superview());  // only the top's view is in the container
        EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "详情");
        nav->pushViewController(b, false);  // already in the stack: refused
        EXPECT_EQ(nav->viewControllers().size(), 2u);
    }
    // The popped controller is returned as a temporary that lives to the end of this statement, so
    // lock() finds it whichever argument is evaluated first. Afterwards nothing holds it, and the
    // expiry check below can succeed.
    EXPECT_EQ(nav->popViewController(true).get(), weakB.lock().get());
    EXPECT_EQ(take(), (Events{"b.willDisappear", "root.willAppear", "b.didDisappear", "root.didAppear"}));
    EXPECT_TRUE(weakB.expired());
    EXPECT_EQ(nav->popViewController(true), nullptr);  // never the root
}

// Only the controller on top before a stack change and the one on top after it get callbacks.
// Those in between leave or arrive silently.
TEST_F(ControllerTest, PopToRootAndSetStackOnlyTheTopsTransition) {
    auto root = make("root");
    auto nav = NavigationController::create(root);
    show(nav);
    std::weak_ptr<ViewController> b, c;
    {
        auto sb = make("b"), sc = make("c");
        b = sb, c = sc;
        nav->pushViewController(sb, false);
        nav->pushViewController(sc, false);
    }
    take();
    // The result owns the popped controllers, so it has to be cleared before the weak pointers can
    // expire.
    auto popped = nav->popToRootViewController(true);
    EXPECT_EQ(popped.size(), 2u);
    // b is popped too but logs nothing: it had already disappeared when c was pushed over it.
    EXPECT_EQ(take(), (Events{"c.willDisappear", "root.willAppear", "c.didDisappear", "root.didAppear"}));
    popped.clear();
    EXPECT_TRUE(b.expired());
    EXPECT_TRUE(c.expired());

    auto x = make("x"), y = make("y");
    nav->setViewControllers({x, y}, false);
    EXPECT_EQ(take(),
              (Events{"y.load", "root.willDisappear", "y.willAppear", "root.didDisappear", "y.didAppear"}));
    EXPECT_FALSE(x->isViewLoaded());                          // not on top: not loaded
    EXPECT_EQ(nav->navigationBar()->leftItems().size(), 1u);  // a back item to x
    // Pressing the back item pops y from {x, y}, which leaves x on top although its view had not
    // been loaded before.
    nav->navigationBar()->leftItems()[0]->press();
    EXPECT_EQ(nav->topViewController(), x);
}

TEST_F(ControllerTest, PresentAndDismissWithCompletionsAndTheChain) {
    auto root = make("root");
    show(root);
    // Weak pointers only, so that the end of the test can show that dismissing releases both
    // presented controllers.
    std::weak_ptr<ViewController> weakM, weakS;
    int presented = 0, dismissed = 0;
    {
        auto m = make("m");
        weakM = m;
        root->presentViewController(m, true, [&] { ++presented; });
        EXPECT_EQ(take(), (Events{"m.load", "root.willDisappear", "m.willAppear", "root.didDisappear",
                                  "m.didAppear"}));
        EXPECT_EQ(root->presentedViewController(), m);
        EXPECT_EQ(m->presentingViewController(), root);
        EXPECT_EQ(m->view()->superview(), window);

        auto sheet = make("s");  // over full screen: the presenter stays
        weakS = sheet;
        sheet->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
        m->presentViewController(sheet, false);
        // m logs nothing here because it stays visible under the sheet. That matters later: m
        // still counts as shown when the chain is dismissed.
        EXPECT_EQ(take(), (Events{"s.load", "s.willAppear", "s.didAppear"}));
        EXPECT_EQ(root->topPresentedViewController(), sheet);

        ScopedLogCapture capture;
        // Refused with a log message, and its completion must not run either. The count of 1 after
        // the block proves that, since only m's completion may add to it.
        root->presentViewController(make("z"), false, [&] { ++presented; });  // root already presents
        EXPECT_TRUE(capture.contains("already presenting"));
        take();
    }
    EXPECT_EQ(presented, 1);
    // Dismissing from the root takes the whole chain away, top first.
    root->dismissViewController(true, [&] {
        ++dismissed;
        // Checked inside the completion: by the time it runs, the presented controller is already
        // detached from root.
        EXPECT_EQ(root->presentedViewController(), nullptr);
    });
    // Both s and m disappear, since the sheet had left m visible. Compare the root switch test,
    // where a covered controller stays silent.
    EXPECT_EQ(take(), (Events{"s.willDisappear", "m.willDisappear", "root.willAppear", "s.didDisappear",
                              "m.didDisappear", "root.didAppear"}));
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(weakM.expired());
    EXPECT_TRUE(weakS.expired());
    EXPECT_EQ(window->subviews().size(), 1u);
}

TEST_F(ControllerTest, APresentedControllerDismissesItselfAndAChildPresentsFromItsAncestor) {
    auto root = make("root");
    auto nav = NavigationController::create(root);
    show(nav);
    auto m = make("m");
    // Called on root, which sits inside nav. The presentation is made by nav, yet root reports m
    // as its presented controller too.
    root->presentViewController(m, false);
    EXPECT_EQ(m->presentingViewController(), nav);  // the topmost ancestor presents
    EXPECT_EQ(root->presentedViewController(), m);
    take();
    // m presents nothing itself, so the call goes to its presenter and takes m away. It is root
    // that reappears, because it is what nav shows.
    m->dismissViewController(false);
    EXPECT_EQ(take(), (Events{"m.willDisappear", "root.willAppear", "m.didDisappear", "root.didAppear"}));
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(ControllerTest, RootSwitchReleasesTheOldTreeWithItsPresentedControllers) {
    std::weak_ptr<ViewController> oldNav, oldRoot, oldPushed, oldModal;
    {
        auto root = make("root");
        auto nav = NavigationController::create(root);
        show(nav);
        auto pushed = make("p");
        nav->pushViewController(pushed, false);
        auto modal = make("m");
        pushed->presentViewController(modal, false);
        // Four weak pointers cover the navigation controller, both controllers of its stack and
        // the modal one. When the block ends, the window is left as the owner of the whole tree.
        oldNav = nav, oldRoot = root, oldPushed = pushed, oldModal = modal;
        take();
    }
    auto next = make("next");
    window->setRootViewController(next);
    // The pushed controller is already covered by the modal one: only the modal disappears.
    EXPECT_EQ(take(), (Events{"next.load", "m.willDisappear", "next.willAppear", "m.didDisappear",
                              "next.didAppear"}));
    // Replacing the window's root must free everything at once. One surviving pointer would mean a
    // reference cycle or a forgotten owner.
    for (auto* w : {&oldNav, &oldRoot, &oldPushed, &oldModal}) EXPECT_TRUE(w->expired());
    EXPECT_EQ(window->subviews().size(), 1u);
    EXPECT_EQ(window->contentView(), next->view());
}

// A tab's controller loads its view when it is first selected, so mine.load appears in the switch
// and not when the tabs are set up.
TEST_F(ControllerTest, TabsSwitchAppearanceAndHideTheBarForPushedControllers) {
    auto home = make("home"), mine = make("mine");
    auto homeNav = NavigationController::create(home);
    homeNav->tabBarItem().title = "首页";
    mine->tabBarItem().title = "我的";
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({homeNav, mine});
    show(tabs);
    EXPECT_EQ(tabs->selectedViewController(), homeNav);
    EXPECT_EQ(tabs->tabBar()->itemButtons()[1]->currentTitle(), "我的");

    // Starts by refusing, so the same tap can be tried with both answers. The counter shows that
    // didSelect is reported for the accepted tap only.
    struct Refuser : TabBarControllerDelegate {
        bool allow = false;
        int selected = 0;
        bool shouldSelectViewController(TabBarController&, ViewController&) override { return allow; }
        void didSelectViewController(TabBarController&, ViewController&) override { ++selected; }
    } delegate;
    tabs->setDelegate(&delegate);
    touch::tap(*tabs->tabBar()->itemButtons()[1]);
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    delegate.allow = true;
    touch::tap(*tabs->tabBar()->itemButtons()[1]);
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    EXPECT_EQ(delegate.selected, 1);
    // This list covers both taps: the refused one must have left no callback behind.
    EXPECT_EQ(take(), (Events{"home.willDisappear", "mine.load", "mine.willAppear", "home.didDisappear",
                              "mine.didAppear"}));
    EXPECT_TRUE(tabs->tabBar()->itemButtons()[1]->isSelected());

    // Goes back to the home tab first, so the push below happens in the tab that is showing.
    tabs->setSelectedIndex(0);
    auto detail = make("detail");
    detail->hidesBottomBarWhenPushed = true;
    homeNav->pushViewController(detail, false);
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    EXPECT_EQ(detail->tabBarController(), tabs);
    // Hiding the bar belongs to the pushed controller, so popping it brings the bar back without
    // another call.
    homeNav->popViewController(false);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
}

TEST_F(ControllerTest, ChildControllersFollowTheirParentsAppearance) {
    auto parent = make("parent");
    auto child = make("child");
    // Containment takes three steps in this order: add the child, add its view, then tell the
    // child that the move is complete.
    parent->addChildViewController(child);
    parent->view()->addSubview(child->view());
    child->didMoveToParentViewController(parent.get());
    take();
    show(parent);
    window->setRootViewController(nullptr);
    // Parent and child go through each phase together, the parent first, instead of one finishing
    // before the other starts.
    EXPECT_EQ(take(), (Events{"parent.willDisappear", "child.willDisappear", "parent.didDisappear",
                              "child.didDisappear"}));
    std::weak_ptr<ViewController> weakChild = child;
    child->removeFromParentViewController();
    child.reset();
    // The parent's list and the local pointer were the child's owners. Its view was added to the
    // parent's view and is not taken out here, so a view must not keep its controller alive.
    EXPECT_TRUE(weakChild.expired());
    EXPECT_TRUE(parent->childViewControllers().empty());
}

TEST_F(ControllerTest, BarItemsShowAsButtonsThatPressTheirItems) {
    auto root = make("root");
    auto nav = NavigationController::create(root);
    int saved = 0;
    root->navigationItem().setTitle("设置");
    root->navigationItem().setRightBarButtonItem(BarButtonItem::withTitle("保存", [&] { ++saved; }));
    auto custom = Button::create(ButtonType::Custom, {0, 0, 30, 30});
    root->navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(custom));
    show(nav);
    nav->updateNavigationBar();
    auto& bar = *nav->navigationBar();
    EXPECT_EQ(bar.titleLabel()->text(), "设置");
    // An assertion, since the tap below indexes this list and must not run on an empty one.
    ASSERT_EQ(bar.rightItemViews().size(), 1u);
    // A custom view goes into the bar itself and is not wrapped in another button.
    EXPECT_EQ(bar.leftItemViews()[0], custom);
    touch::tap(*bar.rightItemViews()[0]);
    EXPECT_EQ(saved, 1);
    bar.rightItems()[0]->setEnabled(false);
    // A disabled item ignores even a direct press, so the count stays at 1.
    bar.rightItems()[0]->press();
    EXPECT_EQ(saved, 1);
    EXPECT_GE(bar.frame().origin.y, 20);
}

TEST_F(ControllerTest, InteractivePopFromTheLeftEdgeUnlessTheDelegateRefuses) {
    auto nav = NavigationController::create(make("root"));
    show(nav);
    nav->pushViewController(make("b"), false);
    struct Gate : GestureRecognizerDelegate {
        bool allow = false;
        bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return allow; }
    } gate;
    nav->interactivePopGestureRecognizer()->setDelegate(&gate);
    // The delegate is asked before the gesture begins. With its refusal this edge pan changes
    // nothing, and the identical pan at the end of the test pops, so the answer alone makes the
    // difference.
    touch::pan(*window, {5, 400}, {300, 400});
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    gate.allow = true;
    touch::pan(*window, {200, 400}, {370, 400});  // not from the edge
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    touch::pan(*window, {5, 400}, {300, 400});
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(ControllerTest, OrientationAndStatusBarAnswersComeFromTheShownController) {
    struct Landscape : ViewController {
        unsigned supportedInterfaceOrientations() const override { return InterfaceOrientationMaskLandscape; }
        StatusBarStyle preferredStatusBarStyle() const override { return StatusBarStyle::LightContent; }
    };
    // No window is involved: nav answers from the controller on top of its stack. The plain one
    // gives portrait, and the pushed one changes both answers at once.
    auto nav = NavigationController::create(std::make_shared<ViewController>());
    EXPECT_EQ(nav->supportedInterfaceOrientations(), InterfaceOrientationMaskPortrait);
    nav->pushViewController(std::make_shared<Landscape>(), false);
    EXPECT_EQ(nav->supportedInterfaceOrientations(), InterfaceOrientationMaskLandscape);
    EXPECT_EQ(nav->preferredStatusBarStyle(), StatusBarStyle::LightContent);
}

}  // namespace
