// Each control and tool pop-up drawn as a user sees it: every label and button shows pixels.
// With ORVI_SNAPSHOT_DIR set the pictures are written there for a look.
#include "foundation/tests/ImageAssets.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"
#include "ui/controls/HomeSwith3View.h"
#include "ui/controls/OVCellPwdTextFieldView.h"
#include "ui/controls/OVCountDownButton.h"
#include "ui/controls/OVLabel.h"
#include "ui/controls/OVNavToolBarView.h"
#include "ui/controls/OVSegment.h"
#include "ui/controls/OVSegmentedControl.h"
#include "ui/controls/OVSelectBtnView.h"
#include "ui/controls/OVSwitch.h"
#include "ui/controls/OVTextField.h"
#include "ui/controls/OVTextFieldImage.h"
#include "ui/controls/OVTextListView.h"
#include "ui/controls/OVUpButton.h"
#include "ui/popups/OVBtnArrView.h"
#include "ui/popups/OVCodePopView.h"
#include "ui/popups/OVPopToolView.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using platform::Color;
using platform::Rect;

// Each test places its controls, runs a layout pass, takes one picture and then asks that picture
// about the views. A control changed after the picture is taken does not affect the checks.
class ControlsSnapshotTest : public orvi::loopback::VirtualClockTest {
protected:
    // Places a view at a frame of the window through constraints.
    void place(const std::shared_ptr<platform::View>& view, Rect frame) {
        // Left and top are measured from the superview, so the view joins the window before its
        // constraints are made. They give it a frame only at the next layout pass, which is why
        // the tests call layoutIfNeeded before the snapshot.
        window_->addSubview(view);
        view->makeConstraints([&](platform::ConstraintMaker& make) {
            make.left().equalTo(frame.x());
            make.top().equalTo(frame.y());
            make.size().equalTo(frame.size);
        });
    }
    // A coloured band with a fixed frame. Later subviews are drawn over earlier ones, so a band
    // has to be made before the control that lies on it.
    std::shared_ptr<platform::View> panel(Rect frame, const Color& color) {
        auto v = platform::View::create(frame);
        v->setBackgroundColor(color);
        window_->addSubview(v);
        return v;
    }
    void expectShown(const orvi::ViewSnapshot& shot,
                     const std::vector<std::shared_ptr<platform::View>>& views) {
        // Expectations rather than assertions, so one run names each blank view by its place in
        // the list and its class.
        for (size_t i = 0; i < views.size(); ++i)
            EXPECT_TRUE(shot.showsContent(*views[i]))
                << shot.path() << " view " << i << " " << views[i]->className();
    }

    // Used both as the ground of a band and as the expected colour of the segment bar's underline.
    const Color blue = Extend::colorWithHexString("3691e3");
    // The pictures that the controls ask for by name, each in one flat colour, so a single pixel
    // is enough to recognise one. They are declared before the window and so are in place before a
    // test makes its first control. CodePopup relies on the 300 × 300 entry being black.
    orvi::ImageAssets assets_{{{"账号", Color::gray(), {16, 16}},
                               {"眼睛", Color::darkGray(), {20, 12}},
                               {"眼睛-打开", Color::gray(), {20, 12}},
                               {"icon_delete", Color::white(), {18, 20}},
                               {"添加", Extend::colorWithHexString("3691e3"), {22, 22}},
                               {"减少", Extend::colorWithHexString("cd3131"), {22, 22}},
                               {"selectPoint", Extend::colorWithHexString("cd3131"), {12, 12}},
                               {"unselectPoint", Color::lightGray(), {12, 12}},
                               {"btn_password_hiding", Color::darkGray(), {20, 14}},
                               {"btn_password_visible", Color::gray(), {20, 14}},
                               {"btn_preservation", Color::white(), {20, 20}},
                               {"分享", Extend::colorWithHexString("3691e3"), {32, 32}},
                               {"编辑", Color::green(), {32, 32}},
                               {"删除", Extend::colorWithHexString("cd3131"), {32, 32}},
                               {"二维码-弹窗", Color::black(), {300, 300}}}};
    // The light grey ground is also a reference value: CodePopup compares a corner pixel with it
    // to see the dimming.
    std::shared_ptr<platform::Window> window_ = [] {
        auto w = platform::Window::create();
        w->setBackgroundColor(Extend::colorWithHexString("f5f5f5"));
        w->makeKeyAndVisible();
        return w;
    }();
};

TEST_F(ControlsSnapshotTest, SegmentBarsAndSwitches) {
    auto bar = OVSegment::create({}, {"全部", "直播", "回放"});
    bar->setBackgroundColor(Color::white());
    place(bar, {{0, 40}, {375, 44}});
    auto room = OVRoomSegment::create({}, {"聊天", "成员"});
    room->setBackgroundColor(Color::white());
    place(room, {{0, 100}, {375, 44}});

    // Made before the pills, which lie inside it: the band covers 160 to 220, the pills 175 to
    // 205.
    auto red = panel({{0, 160}, {375, 60}}, Extend::colorWithHexString("cd3131"));
    auto pills = HomeSwith3View::create({}, {"创建的", "加入的"});
    place(pills, {{87.5, 175}, {200, 30}});
    auto dots = OVSwitch::create({}, {"公开", "私密"});
    dots->setBackgroundColor(Color::white());
    place(dots, {{20, 240}, {335, 40}});
    auto capsule = OVSegmentedControl::create({"讲师", "学员"});
    capsule->setSelectedSegmentIndex(0);
    place(capsule, {{87.5, 300}, {200, 36}});
    // Needed before the picture and before the button frame is read for the underline check, since
    // the controls were created with empty frames.
    window_->layoutIfNeeded();

    orvi::ViewSnapshot shot(*window_, "controls-segment-bars-and-switches");
    std::vector<std::shared_ptr<platform::View>> shown;
    // The buttons are listed one by one, because a bar checked as a whole would pass with one
    // blank button among drawn ones. The capsule is checked only as a whole.
    for (auto& b : bar->buttonList()) shown.push_back(b);
    for (auto& b : room->buttonList()) shown.push_back(b);
    for (auto& b : pills->btnArr()) shown.push_back(b);
    for (auto& b : dots->btnArr()) shown.push_back(b);
    shown.push_back(capsule);
    expectShown(shot, shown);
    // The bar covers y 40 to 84, so 83 falls in its last point, where the underline of the first
    // segment runs. The button's x can be used in the window because the bar starts at x 0.
    EXPECT_EQ(shot.colorAt({bar->buttonList()[0]->frame().midX(), 83}), blue);  // the underline
}

TEST_F(ControlsSnapshotTest, TextFields) {
    auto box = OVTextFieldImage::create({}, std::nullopt, "请输入手机号");
    box->setFieldImageStyle(0);
    place(box, {{20, 40}, {335, 44}});
    auto icon = OVTextFieldImage::create({}, "账号", "请输入账号");
    icon->setFieldImageStyle(1);
    icon->setText("13800000000");
    place(icon, {{20, 100}, {335, 44}});
    auto password = OVPasswordTextFieldImage::create({}, std::nullopt, "请输入新密码", "眼睛", "眼睛-打开");
    password->setFieldImageStyle(0);
    password->setText("secret");
    place(password, {{20, 160}, {335, 44}});

    // Covers 220 to 380 and so lies under both the field at 240 to 284 and the row at 300 to 354.
    // It has to be added before them.
    auto dark = panel({{0, 220}, {375, 160}}, Extend::colorWithHexString("2b3a4a"));
    auto library = OVPasswordTextField::create({}, "密码", "请输入密码", "眼睛", "眼睛-打开");
    library->setText("abc");
    place(library, {{20, 240}, {335, 44}});
    auto row = OVCellPwdTextFieldView::create();
    row->setText("8888");
    place(row, {{20, 300}, {335, 54}});
    window_->layoutIfNeeded();

    orvi::ViewSnapshot shot(*window_, "controls-text-fields");
    // The eye button of the password field and the button of the row are listed beside their
    // owners, because the typed text alone would let the owner pass.
    expectShown(shot, {box, icon, password, password->rightView(), library, row, row->btn()});
    // 5 points inside the left edge and halfway down the box, which covers 40 to 84. White there
    // differs from the window's grey, so it comes from the field's own background.
    EXPECT_EQ(shot.colorAt({25, 62}), Color::white());  // the box look
}

TEST_F(ControlsSnapshotTest, EditToolBarAndTextList) {
    auto bar = OVNavToolBarView::create({}, {}, {}, {}, {});
    place(bar, {{0, 44}, {375, 44}});
    auto list = OVTextListView::create();
    // Row height and maximum are set before rows are added, because rows and list height are
    // worked out from them.
    list->firstSetHeight(44);
    list->setMaxItem(3);
    window_->addSubview(list);
    // No height is given: inside a window the list sets its own from its rows.
    list->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(120);
        make.left().right().equalTo(*window_);
    });
    // The list starts with one row, so two calls bring it to the maximum of three.
    list->addTextView();
    list->addTextView();
    list->textViewList()[1]->setText("13800000002");
    window_->layoutIfNeeded();

    orvi::ViewSnapshot shot(*window_, "controls-edit-tool-bar-and-text-list");
    std::vector<std::shared_ptr<platform::View>> shown = {bar->cancel(), bar->allBtn(), bar->deleteBtn()};
    // Title and button of each row are checked apart, so a missing picture on one row is reported
    // on its own.
    for (auto& r : list->textViewList()) {
        shown.push_back(r->titleLB());
        shown.push_back(r->rightBtn());
    }
    expectShown(shot, shown);
    // The list starts at 120 and its first row is 44 high, so the first separator covers 164 to
    // 174, and 120 + 44 + 5 = 169 is its middle.
    EXPECT_EQ(shot.colorAt({187, 169}), Extend::colorWithHexString("f8f8f8"));  // a separator
}

TEST_F(ControlsSnapshotTest, SmallButtonsAndLabels) {
    auto countDown = OVCountDownButton::create({}, {});
    countDown->setTitle("获取验证码");
    place(countDown, {{20, 40}, {120, 36}});
    // Locking leaves the title as it is until the first step a second later, so the clock moves on
    // by one to get the count-down text into the picture.
    countDown->viewLocked();
    advance(1);
    auto up = OVUpButton::create({}, "微信", platform::Image::filled(Color::green(), {40, 40}), {});
    place(up, {{200, 30}, {80, 90}});

    std::vector<std::shared_ptr<platform::View>> shown = {countDown, up, up->titleLabel()};
    // Tries the alignments 0, 1 and 2 side by side. The labels start at 20, 135 and 250 and are
    // 100 wide, so the last ends at 350. Their 100 points of height leave a single line of text
    // room to sit at different levels.
    for (int32_t alignment = 0; alignment < 3; ++alignment) {
        auto label = OVLabel::create();
        label->setBackgroundColor(Color::white());
        label->setText(alignment == 0 ? "顶部" : alignment == 1 ? "居中" : "底部");
        label->setVerticalAlignment(alignment);
        place(label, {{20.0 + 115 * alignment, 140}, {100, 100}});
        shown.push_back(label);
    }
    // Added before the selector, which covers 273 to 306 inside the band's 260 to 320.
    auto blueBand = panel({{0, 260}, {375, 60}}, blue);
    auto selector = OVSelectBtnView::create({}, {}, {"日", "周", "月"});
    place(selector, {{37.5, 273}, {300, 33}});
    selector->setSelectIndex(1);
    // Each button is checked, so both the selected one and the unselected ones have to stand out
    // from the blue band.
    for (auto& b : selector->btnArr()) shown.push_back(b);
    window_->layoutIfNeeded();

    orvi::ViewSnapshot shot(*window_, "controls-small-buttons-and-labels");
    expectShown(shot, shown);
}

TEST_F(ControlsSnapshotTest, ButtonRowsAndToolPopups) {
    auto stars = OVBtnArrView::initWithSelectImageTrue(
        {platform::Image::filled(Extend::colorWithHexString("f5a623"), {24, 24}),
         platform::Image::filled(Extend::colorWithHexString("f5a623"), {24, 24}),
         platform::Image::filled(Extend::colorWithHexString("f5a623"), {24, 24})},
        std::vector<std::shared_ptr<platform::Image>>{platform::Image::filled(Color::lightGray(), {24, 24}),
                                                      platform::Image::filled(Color::lightGray(), {24, 24}),
                                                      platform::Image::filled(Color::lightGray(), {24, 24})},
        0, {});
    stars->selectIndex(1);
    place(stars, {{20, 40}, {200, 40}});
    // Placed at 280 to 340 across, clear of the row above, which ends at 220.
    auto widths = OVBtnArrView::initWithNames({"细", "中", "粗"}, Color::darkGray(),
                                              Extend::colorWithHexString("cd3131"), 1, {});
    widths->selectIndex(2);
    place(widths, {{280, 30}, {60, 120}});

    auto cell = panel({{0, 200}, {375, 90}}, Color::white());
    auto tools = OVPopToolView::create({}, {"分享", "编辑", "删除"}, std::nullopt);
    // The tool popup is shown inside the cell and not in the window, so the cell has to be in the
    // window already to appear in the picture. Only a layout pass comes before the snapshot here,
    // without any clock time.
    tools->showInView(cell);
    window_->layoutIfNeeded();

    orvi::ViewSnapshot shot(*window_, "popups-button-rows-and-tool-popup");
    std::vector<std::shared_ptr<platform::View>> shown;
    for (auto& b : stars->btnArr()) shown.push_back(b);
    for (auto& b : widths->btnArr()) shown.push_back(b);
    // The popup keeps its buttons in an inner button row, so they are reached through arrBtn.
    for (auto& b : tools->arrBtn()->btnArr()) shown.push_back(b);
    expectShown(shot, shown);
}

TEST_F(ControlsSnapshotTest, CodePopup) {
    auto pop = OVCodePopView::create();
    pop->showInView(window_);
    // Lets the opening animation finish, so the pixels below are those of the popup at rest.
    advance(1);
    window_->layoutIfNeeded();
    orvi::ViewSnapshot shot(*window_, "popups-code-popup");
    // The point is the middle of the 375 × 812 window. Only the named picture is pure black here,
    // so the pixel shows that it was found and centred.
    EXPECT_EQ(shot.colorAt({187.5, 406}), Color::black());                    // the picture
    EXPECT_NE(shot.colorAt({10, 10}), Extend::colorWithHexString("f5f5f5"));  // dimmed around it
}

}  // namespace
