// Associated values, canvas paths, the older alert view, nibs and notification settings.
#include "platform/core/Associated.h"
#include "platform/core/Log.h"
#include "platform/storage/FileManager.h"
#include "platform/storage/Sandbox.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasPath.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "platform/ui/UserNotifications.h"
#include "platform/ui/ViewController.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Each test covers one small facility through its public calls: values attached to objects, path
// drawing checked by pixels, alerts with a delegate, views built from JSON, and notification
// settings. The tests share no fixture and build what they need locally. Much of the checking
// concerns refusals, such as a wrong type, an unknown button index or a malformed description,
// which must leave nothing behind. Associated values and notification settings live outside the
// objects made here, so the order of calls matters in those tests.
TEST(AssociatedValues, OnViewsControllersAndRecognizers) {
    auto view = View::create();
    auto controller = std::make_shared<ViewController>();
    auto pan = PanGestureRecognizer::create();
    EXPECT_TRUE(setAssociatedValue(*view, "list", std::vector<int>{1, 2}));
    setAssociatedValue(*controller, "title", std::string("x"));
    setAssociatedValue(*pan, "n", 3);
    ASSERT_TRUE(associatedValue<std::vector<int>>(*view, "list"));
    // The lookup gives access to the stored vector itself, not a copy, so the 3 appended here is
    // found by the next lookup.
    associatedValue<std::vector<int>>(*view, "list")->push_back(3);
    EXPECT_EQ(*associatedValue<std::vector<int>>(*view, "list"), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(associatedValue<std::string>(*view, "list"));    // another type: nothing
    EXPECT_FALSE(associatedValue<int>(*View::create(), "list"));  // another view: nothing
    EXPECT_EQ(*associatedValue<std::string>(*controller, "title"), "x");
    EXPECT_EQ(*associatedValue<int>(*pan, "n"), 3);
    // Setting an empty value removes the entry.
    setAssociatedValue(*pan, "n", {});
    EXPECT_FALSE(associatedValue<int>(*pan, "n"));

    // The values go with their object: a value holding another view lets it go.
    auto held = View::create();
    // The weak pointer watches the held view without keeping it alive; once held is reset, the
    // association is what keeps it.
    std::weak_ptr<View> weakHeld = held;
    setAssociatedValue(*view, "held", held);
    held.reset();
    EXPECT_FALSE(weakHeld.expired());
    view.reset();
    associatedValues(*controller);  // the next use of the table sweeps
    EXPECT_TRUE(weakHeld.expired());

    // An object not held by a shared_ptr takes nothing.
    View onStack;
    // The refusal is reported by the return value, in contrast to the true given for the shared
    // view at the start.
    EXPECT_FALSE(setAssociatedValue(onStack, "x", 1));
}

TEST(CanvasPaths, ArcsThroughCornersFillStrokeAndClip) {
    namespace path = CanvasPath;
    // At scale 1 a pixel covers one point, so the pixel checks can use path coordinates directly.
    ImageCanvas c(Size{40, 40}, 1);
    Canvas& canvas = c.canvas();
    // A square with one rounded corner (top right), filled.
    path::beginPath(canvas);
    path::moveTo(canvas, {0, 0});
    // The arc touches the two sides 20 from the corner, at (20, 0) and (40, 20). Pixel (38, 1)
    // lies about 26 from the centre and stays clear, while (30, 10) lies about 14 away and is
    // filled.
    path::addArcToPoint(canvas, {40, 0}, {40, 40}, 20);
    path::addLineTo(canvas, {40, 40});
    path::addLineTo(canvas, {0, 40});
    path::closePath(canvas);
    path::fillPath(canvas, Color::red());
    auto img = c.image();
    EXPECT_EQ(img->pixelAt(1, 1), Color::red());
    EXPECT_TRUE(img->pixelAt(38, 1).isClear());  // cut by the arc of radius 20 centred at (20, 20)
    EXPECT_EQ(img->pixelAt(30, 10), Color::red());
    EXPECT_EQ(img->pixelAt(38, 30), Color::red());

    // Clip to a circle, then fill everything; a stroke after restoring is not clipped.
    ImageCanvas d(Size{40, 40}, 1);
    // The state is saved before clipping because restoring it is what lifts the clip for the
    // stroke below.
    d.canvas().save();
    path::beginPath(d.canvas());
    // With radius 10 the circle holds the middle pixel (20, 20) but not (5, 5), which is about 20
    // from the centre.
    path::addArc(d.canvas(), {20, 20}, 10, 0, 2 * M_PI);
    path::clipPath(d.canvas());
    d.canvas().fillRect({{0, 0}, {40, 40}}, Color::blue());
    d.canvas().restore();
    path::beginPath(d.canvas());
    path::moveTo(d.canvas(), {0, 39.5});
    path::addLineTo(d.canvas(), {40, 39.5});
    path::strokePath(d.canvas(), 1, Color::green());
    auto clipped = d.image();
    EXPECT_EQ(clipped->pixelAt(20, 20), Color::blue());
    EXPECT_TRUE(clipped->pixelAt(5, 5).isClear());
    EXPECT_EQ(clipped->pixelAt(10, 39), Color::green());

    // A corner arc with collinear points or no radius is a line to the corner.
    ImageCanvas e(Size{10, 10}, 1);
    path::beginPath(e.canvas());
    path::moveTo(e.canvas(), {0, 0});
    // The points (0, 0), (10, 0) and (20, 0) lie on one line, so this adds a line to (10, 0); the
    // next call has radius 0 and adds one to (10, 10). The path thus closes into the whole 10 × 10
    // square, and its corner pixel (9, 9) is filled.
    path::addArcToPoint(e.canvas(), {10, 0}, {20, 0}, 5);
    path::addArcToPoint(e.canvas(), {10, 10}, {0, 10}, 0);
    path::addLineTo(e.canvas(), {0, 10});
    path::closePath(e.canvas());
    path::fillPath(e.canvas(), Color::red());
    EXPECT_EQ(e.image()->pixelAt(9, 9), Color::red());
}

// Records the pressed indices in order; the expectation inside runs during the callback, so it
// checks the alert's state at that very moment.
struct Listener : AlertViewDelegate {
    std::vector<int64_t> pressed;
    void alertViewClickedButtonAtIndex(AlertView& alert, int64_t index) override {
        EXPECT_FALSE(alert.isVisible());  // closed before the delegate hears of it
        pressed.push_back(index);
    }
};

// An alert is created, shown and then pressed; it is in the visible list only between showing and
// a valid press.
TEST(AlertViews, ShowPressAndTellTheDelegate) {
    auto listener = std::make_shared<Listener>();
    auto alert = AlertView::create("提示", "确定退出？", listener, "取消", {"确定"});
    // The cancel title comes first and takes index 0, so the other titles start at 1, which is the
    // index pressed below.
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"取消", "确定"}));
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_TRUE(AlertView::visibleAlertViews().empty());
    alert->show();
    ASSERT_EQ(AlertView::visibleAlertViews().size(), 1u);
    alert->pressButton(5);  // no such button: ignored
    EXPECT_TRUE(alert->isVisible());
    alert->pressButton(1);
    EXPECT_EQ(listener->pressed, std::vector<int64_t>{1});
    EXPECT_TRUE(AlertView::visibleAlertViews().empty());

    // Without a cancel title the cancel index is −1 and the other titles start at 0. Pressing must
    // close the alert even with no delegate to tell.
    auto noDelegate = AlertView::create("t", "m", {}, std::nullopt, {"好"});
    EXPECT_EQ(noDelegate->cancelButtonIndex(), -1);
    noDelegate->show();
    noDelegate->pressButton(0);
    EXPECT_FALSE(noDelegate->isVisible());
}

// Loading is all or nothing: one bad entry, even a nested subview or a stray number after a good
// object, makes the result empty.
TEST(Nibs, BadDescriptionsGiveNothing) {
    ScopedLogCapture logs;
    auto bundle = Bundle::bundleWithPath(temporaryDirectory());
    ASSERT_TRUE(bundle);
    // The cases run from text that is not a nib at all, through a wrong type for the objects list,
    // to single bad fields: an unknown class, a negative width, a frame given as a string, a
    // malformed colour.
    const char* bad[] = {
        "",
        "not json",
        "[]",
        R"({"objects": {}})",
        R"({"objects": [{"class": "Nope"}]})",
        R"({"objects": [{"class": "View", "frame": [0, 0, -1, 5]}]})",
        R"({"objects": [{"class": "View", "frame": "0 0 1 1"}]})",
        R"({"objects": [{"class": "View", "backgroundColor": "zz"}]})",
        R"({"objects": [{"class": "View", "subviews": [{"class": 3}]}]})",
        R"({"objects": [{"class": "View"}, 7]})",
    };
    for (const char* text : bad) EXPECT_TRUE(Nib::loadJson(text, *bundle).empty()) << text;
    AssociatedValues owner;
    // The first object is valid and names an outlet, the second has an unknown class, so this
    // shows that outlets are not handed over before the whole nib has loaded.
    EXPECT_TRUE(Nib::loadJson(R"({"objects": [{"class": "View", "outlet": "a"}, {"class": "Nope"}]})",
                              *bundle, &owner)
                    .empty());
    EXPECT_FALSE(owner.hasAssociatedValue("a"));  // a failed nib hands the owner nothing

    auto views = Nib::loadJson(
        R"({"objects": [{"class": "Label", "text": "a"}, {"class": "Button", "title": "b"}]})", *bundle);
    ASSERT_EQ(views.size(), 2u);  // top-level objects in order
    EXPECT_EQ(as<Label>(views[0])->text(), "a");
    EXPECT_TRUE(Nib::loadNamed("absent", *bundle).empty());
}

// The settings are reached through free functions and outlast a call, so the first check needs
// that nothing in the process has registered before.
TEST(Notifications, TheUserGrantsWhatWasAsked) {
    using namespace UserNotifications;
    EXPECT_EQ(currentUserNotificationSettings().types, 0u);
    registerUserNotificationSettings({UserNotificationTypeAlert | UserNotificationTypeBadge});
    EXPECT_EQ(currentUserNotificationSettings().types,
              unsigned{UserNotificationTypeAlert | UserNotificationTypeBadge});
    // The grants limit what a later registration obtains: alerts are asked for next, but with
    // nothing granted the enabled types are 0.
    setUserGrants(UserNotificationTypeNone);
    registerUserNotificationSettings({UserNotificationTypeAlert});
    EXPECT_EQ(enabledRemoteNotificationTypes(), 0u);
}

}  // namespace
