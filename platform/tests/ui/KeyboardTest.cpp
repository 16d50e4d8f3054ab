// The keyboard: notifications when a text input becomes or stops being first responder (frames
// and duration; the did-notifications after the duration), no hide between two inputs, and the
// nearest keyboard-avoiding scroll view (or table) moving the input clear of the keyboard.
#include "platform/ui/Keyboard.h"

#include "platform/core/Clock.h"
#include "platform/device/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// One keyboard notification as it arrived, with its info copied out for later checks.
struct Seen {
    std::string name;
    KeyboardInfo info;
};

// Time stands still until a test calls advance(), so the will-notifications can be checked before
// the did-notifications are due. The observer records both kinds in seen.
class KeyboardTest : public orvi::loopback::VirtualClockTest {
protected:
    std::vector<Seen> seen;
    NotificationCenter::Token token = 0;
    std::shared_ptr<Window> window = Window::create();
    std::shared_ptr<ScrollView> scroll = ScrollView::create({0, 0, 375, 812});
    std::shared_ptr<TextField> low = TextField::create({20, 700, 335, 44});
    std::shared_ptr<TextField> high = TextField::create({20, 100, 335, 44});

    void SetUp() override {
        VirtualClockTest::SetUp();
        Keyboard::shared().reset();
        // The empty name subscribes to all notifications, and the callback keeps those whose name
        // starts with "Keyboard". The tests read seen right after a focus change, so they rely on
        // delivery within that call.
        token = NotificationCenter::defaultCenter().addObserverForName(
            "", {}, nullptr, [this](const Notification& n) {
                if (n.name.rfind("Keyboard", 0) != 0) return;
                auto info = KeyboardInfo::from(n);
                ASSERT_TRUE(info) << n.name;
                seen.push_back({n.name, *info});
            });
        window->addSubview(scroll);
        scroll->setContentSize({375, 1200});
        scroll->addSubview(low);
        scroll->addSubview(high);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The observer goes first, so that the hide caused by resigning below is not recorded. The
        // shared objects are then reset, or a changed orientation, idiom or keyboard height would
        // carry over into the next test.
        NotificationCenter::defaultCenter().removeObserver(token);
        if (auto responder = View::currentFirstResponder()) responder->resignFirstResponder();
        Keyboard::shared().reset();
        Device::current().reset();
        Application::shared().reset();
        VirtualClockTest::TearDown();
    }
    // Reading the names also empties the record, so each check covers only what came since the
    // last one. Frames and durations must be looked at before this is called.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (auto& s : seen) out.push_back(s.name);
        seen.clear();
        return out;
    }
};

TEST_F(KeyboardTest, InputsRaiseAndLowerTheKeyboardWithFramesAndDuration) {
    EXPECT_TRUE(low->becomeFirstResponder());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].info.beginFrame, (Rect{0, 812, 375, 291}));
    // The keyboard slides up from just below the 812-point screen to 812 − 291 = 521.
    EXPECT_EQ(seen[1].info.endFrame, (Rect{0, 812 - 291, 375, 291}));
    EXPECT_EQ(seen[1].info.duration, 0.25);
    EXPECT_EQ(names(), (std::vector<std::string>{kKeyboardWillChangeFrameNotification,
                                                 kKeyboardWillShowNotification}));
    advance(0.25);
    EXPECT_EQ(names(),
              (std::vector<std::string>{kKeyboardDidChangeFrameNotification, kKeyboardDidShowNotification}));
    EXPECT_TRUE(Keyboard::shared().isVisible());

    // Another input takes over: the keyboard stays up and is announced again, never hidden.
    EXPECT_TRUE(high->becomeFirstResponder());
    // Time is not advanced after this show, so its did-notifications are still pending when the
    // input resigns below.
    EXPECT_EQ(names(), (std::vector<std::string>{kKeyboardWillChangeFrameNotification,
                                                 kKeyboardWillShowNotification}));
    EXPECT_TRUE(Keyboard::shared().isVisible());

    // Going down before the show is over: the stale did-show never comes.
    EXPECT_TRUE(high->resignFirstResponder());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].info.endFrame, (Rect{0, 812, 375, 291}));
    EXPECT_EQ(names(), (std::vector<std::string>{kKeyboardWillChangeFrameNotification,
                                                 kKeyboardWillHideNotification}));
    // 0.3 s is longer than the 0.25 s of either movement, so a did-show left over from before
    // would have arrived by now too.
    advance(0.3);
    EXPECT_EQ(names(),
              (std::vector<std::string>{kKeyboardDidChangeFrameNotification, kKeyboardDidHideNotification}));

    // A text view raises it as well; ending editing on the window takes it down.
    auto notes = TextView::create({0, 300, 375, 100});
    scroll->addSubview(notes);
    EXPECT_TRUE(notes->becomeFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    window->endEditing(true);
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

TEST_F(KeyboardTest, AResponderWithoutKeyboardTakesItDownAndSizesFollowTheDevice) {
    // It can take the focus but is no text input, so no keyboard belongs to it.
    class Focusable : public View {
    public:
        bool canBecomeFirstResponder() const override { return true; }
    };
    auto other = std::make_shared<Focusable>();
    window->addSubview(other);
    low->becomeFirstResponder();
    // Drops the notifications of the show, leaving only those of the hide to compare.
    seen.clear();
    EXPECT_TRUE(other->becomeFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_EQ(names(), (std::vector<std::string>{kKeyboardWillChangeFrameNotification,
                                                 kKeyboardWillHideNotification}));

    // In landscape the screen measures 812 × 375, so a keyboard 209 high starts at y = 166.
    Application::shared().setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(Keyboard::shared().frameAt(true), (Rect{0, 375 - 209, 812, 209}));
    Device::current().setIdiom(DeviceIdiom::Pad);
    EXPECT_EQ(Keyboard::shared().height(), 398);
    // A height set by hand takes precedence over the one derived from device and orientation.
    Keyboard::shared().setHeight(300);
    EXPECT_EQ(Keyboard::shared().height(), 300);
}

TEST_F(KeyboardTest, TheNearestAvoidingScrollViewMovesTheInputClear) {
    low->becomeFirstResponder();
    // The visible part ends at 812 − 291 = 521: the field's bottom (744) comes up to it.
    EXPECT_EQ(scroll->keyboardInset(), 291);
    EXPECT_EQ(scroll->contentOffset().y, 744 - 521);
    high->becomeFirstResponder();
    // At offset 223 the visible part spans 223 to 744, and this field at 100 to 144 lies above it.
    // The view scrolls back just far enough to bring the field's top to the edge.
    EXPECT_EQ(scroll->contentOffset().y, 100);
    high->resignFirstResponder();
    EXPECT_EQ(scroll->keyboardInset(), 0);
    // The largest offset without an inset is 1200 − 812 = 388, so 100 remains valid once the
    // keyboard is gone.
    EXPECT_EQ(scroll->contentOffset().y, 100);  // within the content: stays

    // Only the nearest avoiding scroll view acts; one that does not avoid is passed over.
    auto outer = ScrollView::create({0, 0, 375, 812});
    auto inner = ScrollView::create({0, 400, 375, 412});
    inner->avoidsKeyboard = false;
    inner->setContentSize({375, 412});
    auto field = TextField::create({20, 360, 335, 44});
    window->addSubview(outer);
    outer->setContentSize({375, 1200});
    outer->addSubview(inner);
    inner->addSubview(field);
    field->becomeFirstResponder();
    EXPECT_EQ(inner->keyboardInset(), 0);
    EXPECT_EQ(outer->keyboardInset(), 291);
    // The field's bottom is at 360 + 44 = 404 in the inner view and at 804 in the outer one, so
    // the outer view scrolls by 804 − 521 = 283.
    EXPECT_EQ(outer->contentOffset().y, 400 + 404 - 521);
    field->resignFirstResponder();
    EXPECT_EQ(outer->keyboardInset(), 0);
}

// Each row gets a text field tagged 100 plus its row number, by which the test finds the field of
// a given row.
class FieldRows : public TableViewDataSource {
public:
    int64_t numberOfRows(TableView&, int64_t) override { return 30; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath ip) override {
        auto cell = TableViewCell::create();
        auto field = TextField::create({15, 5, 300, 34});
        field->setTag(100 + ip.row);
        cell->contentView()->addSubview(field);
        return cell;
    }
};

TEST_F(KeyboardTest, ATableKeepsItsFocusedRowAboveTheKeyboard) {
    FieldRows rows;
    auto table = TableView::create({0, 0, 375, 812});
    table->setDataSource(&rows);
    window->addSubview(table);
    // The cells come from the data source during layout, so without this call the tag lookup would
    // have no field to find.
    table->layoutIfNeeded();
    auto field = table->viewWithTag<TextField>(100 + 15);  // row 15: 660 … 704
    ASSERT_TRUE(field);
    field->becomeFirstResponder();
    EXPECT_EQ(table->keyboardInset(), 291);
    // A null target means window coordinates, the ones in which the keyboard's top edge is 521.
    // The field starts out ending at 660 + 5 + 34 = 699, behind the keyboard, so the table has to
    // move it; the checks allow any offset that leaves it fully visible.
    Rect inWindow = field->convertRectTo(field->bounds(), nullptr);
    EXPECT_LE(inWindow.maxY(), 812 - 291);
    EXPECT_GE(inWindow.y(), 0);
}

}  // namespace
