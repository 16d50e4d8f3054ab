// The hover menu at the lower right corner and the board tool bar of the room's main view: the
// menu button fans out the hover buttons to its left and, for users who may draw, the two tool
// buttons above it; a tool chosen there is sent to every document window and the whiteboard.
#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIImage+Util.h"
#include "foundation/tools/UIView+toImage.h"
#include "live/board/NSObject+FileCtrlJS.h"
#include "live/room/OVNewInteractiveView.h"
#include "live/room/OrviLiveUIManager.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Constraints.h"
#include "ui/extensions/ImageNames.h"

#include <algorithm>
#include <array>

namespace {

constexpr const char* kOVNewInteractiveViewToolsTag = "live";

std::shared_ptr<platform::Image> image(const char* name) {
    return Util::setImageName(name);
}

// Images of a tool button: normal and highlighted (the menu button's second one is its selected
// image).
struct Look {
    const char* normal;
    const char* other;
};

// One row per active tool. The menu button shows that tool, and the two fan buttons offer the
// other two; thirdTag and fourTag carry the tool each of them selects, which thirdBtnAction reads
// back from the button's tag.
struct ToolLook {
    int64_t tool;
    Look menu, third, four;
    int64_t thirdTag, fourTag;
};

// setBoardStatus looks rows up by tool. In the pen row, for example, the menu button stands for
// the pen, the third button for the wiper and the fourth for edit. Images and tags of a row must
// be changed together, or a button would show one tool and select another. kPointerBoard has no
// row because it is handled before the lookup.
constexpr std::array<ToolLook, 3> kToolLooks = {{
    {OVNewInteractiveView::kEditBoard,
     {ImageNames::live("大选择-默认"), ImageNames::live("大选择-选中")},
     {ImageNames::live("橡皮檫-小"), ImageNames::live("橡皮檫-选中")},
     {ImageNames::live("画笔-未选中"), ImageNames::live("画笔-选中")},
     OVNewInteractiveView::kWipeBoard,
     OVNewInteractiveView::kPenBoard},
    {OVNewInteractiveView::kPenBoard,
     {ImageNames::live("大画笔-未选中"), ImageNames::live("大画笔-选中")},
     {ImageNames::live("橡皮檫-小"), ImageNames::live("橡皮檫-选中")},
     {ImageNames::live("选择-未选中"), ImageNames::live("选择-选中")},
     OVNewInteractiveView::kWipeBoard,
     OVNewInteractiveView::kEditBoard},
    {OVNewInteractiveView::kWipeBoard,
     {ImageNames::live("橡皮檫-默认"), ImageNames::live("橡皮檫-小-选中")},
     {ImageNames::live("选择-未选中"), ImageNames::live("选择-选中")},
     {ImageNames::live("画笔-未选中"), ImageNames::live("画笔-选中")},
     OVNewInteractiveView::kEditBoard,
     OVNewInteractiveView::kPenBoard},
}};

// The position is the colour index that setBrashColor receives. It takes 0 to 11 as colours and
// anything above as a width, so a longer table needs that limit changed too.
constexpr std::array<const char*, 12> kBrushColors = {"cd3131", "92400D", "F99600", "F35614",
                                                      "1DB93F", "F4CF0A", "544B0C", "641201",
                                                      "2BA7DF", "232831", "CFD2D9", "FFFFFF"};
constexpr std::array<double, 3> kLineWidths = {2.0, 3.0, 5.0};
constexpr const char* kHelp = ImageNames::live("求助");

// The hover buttons' images: normal and pressed (help keeps its own picture when pressed), and
// the identifier a walk names the button by.
struct HoverLook {
    const char* normal;
    const char* pressed;
    const char* identifier;
};
constexpr std::array<HoverLook, 5> kHoverLooks = {{
    {ImageNames::live("设置"), ImageNames::live("设置-选中"), "roomSettings"},
    {kHelp, kHelp, "roomHelp"},
    {ImageNames::live("通讯录"), ImageNames::live("通讯录-选中"), "roomMembers"},
    {ImageNames::live("文件"), ImageNames::live("文件-选中"), "roomFiles"},
    {ImageNames::live("拍照"), ImageNames::live("拍照-选中"), "roomPhoto"},
}};

void setLook(OVButton& button, Look look, unsigned otherState) {
    button.setImage(image(look.normal));
    button.setImage(image(look.other), otherState);
}

}  // namespace

// ---- Tables -----------------------------------------------------------------------------------

std::vector<std::string> OVNewInteractiveView::hoverButtonNames(int64_t type, bool help) {
    // The order of the names fixes both the place in the fan and the number reported on a press,
    // since setHoverButtonType derives each tag from the position.
    std::vector<std::string> names;
    switch (type) {
        case 0:
            names = {"设置", kHelp, "通讯录", "文件", "拍照"};
            break;
        case 1:
            names = {"设置", kHelp, "通讯录"};
            break;
        case 2:
            names = {"设置", kHelp, "通讯录", "拍照"};
            break;
        case 3:
            names = {"设置", kHelp};
            break;
        default:
            return {};
    }
    // Without help, the names after it move up by one, and so do their numbers: for type 0, 通讯录 is
    // 2 with help and 1 without. Whoever handles didMenuBlock has to count in the same way.
    if (!help) std::erase(names, std::string(kHelp));
    return names;
}

std::string OVNewInteractiveView::brushColor(int64_t colorIndex) {
    // An index outside the table, negative ones included, falls back to the first colour, so the
    // boards get a usable colour string in every case.
    if (colorIndex < 0 || colorIndex >= static_cast<int64_t>(kBrushColors.size())) return kBrushColors[0];
    return kBrushColors[static_cast<size_t>(colorIndex)];
}

double OVNewInteractiveView::brushLineWidth(int64_t lineWidthIndex) {
    // Unlike the colour, a width index outside the table gives 0.0 rather than the first entry.
    if (lineWidthIndex < 0 || lineWidthIndex >= static_cast<int64_t>(kLineWidths.size())) return 0.0;
    return kLineWidths[static_cast<size_t>(lineWidthIndex)];
}

// Builds a small view that is never put on screen and renders it to an image. The 4-point dot is
// centred: for 12 by 12 it starts at (12 - 4) / 2 = 4 in both directions, and its corner radius of
// 2, half its side, makes it round.
std::shared_ptr<platform::Image> OVNewInteractiveView::setBrushBtnImage(const std::string& color,
                                                                        double width, double height) {
    auto frame = platform::View::create({0, 0, width, height});
    frame->layer().borderWidth = 1;
    frame->layer().borderColor = Extend::colorWithHexString("666666");
    frame->layer().cornerRadius = 6;
    auto dot = platform::View::create({(width - 4) / 2, (height - 4) / 2, 4, 4});
    dot->setBackgroundColor(Extend::colorWithHexString(color));
    dot->layer().cornerRadius = 2;
    frame->addSubview(dot);
    return toImage::creatImage(*frame);
}

// ---- Creation ---------------------------------------------------------------------------------

void OVNewInteractiveView::installToolsAndOverlays() {
    using platform::ControlEventTouchUpInside;
    menuBtn_->addTarget(this, &OVNewInteractiveView::menuBtnAction, ControlEventTouchUpInside);
    thirdBtn_->addTarget(this, &OVNewInteractiveView::thirdBtnAction, ControlEventTouchUpInside);
    // Both fan buttons share one handler, because which tool each stands for changes with the
    // active tool; the handler goes by the tag, not by the button.
    fourBtn_->addTarget(this, &OVNewInteractiveView::thirdBtnAction, ControlEventTouchUpInside);
    deleteBtn_->addTarget(this, &OVNewInteractiveView::deleteBtnAction, ControlEventTouchUpInside);
    brashColorSelectBtn_->addTarget(this, &OVNewInteractiveView::showColorSelectView,
                                    ControlEventTouchUpInside);
    chatBtn_->addTarget(this, &OVNewInteractiveView::chatBtnAction, ControlEventTouchUpInside);
}

void OVNewInteractiveView::setMenuImages(const char* normal, const char* selected) {
    setLook(*menuBtn_, {normal, selected}, platform::ControlStateSelected);
}

// ---- Hover menu -------------------------------------------------------------------------------

void OVNewInteractiveView::setHoverButtonType(int64_t type) {
    // The type is stored before the switch, so an unknown type is kept too, and the old buttons
    // are gone by then with none to follow. menuBtnAction and closeBrush read this value later.
    hoverButtonType_ = type;
    // The old buttons leave the view first. A fan task still waiting for one of them sees that its
    // superview is no longer this view and does nothing.
    for (const auto& b : btnArr_) b->removeFromSuperview();
    btnArr_.clear();
    switch (type) {
        case 0:
            setMenuImages(ImageNames::live("大选择-默认"), ImageNames::live("大选择-选中"));
            menuBtn_->setSelected(false);
            break;
        case 1:
            // Must come before setMenuImages: it ends in setBoardStatus(kEditBoard), which puts
            // the edit images on the menu button, and the plain menu images have to win here.
            changeEditStatusImage();
            setMenuImages(ImageNames::live("菜单"), ImageNames::live("菜单-选中"));
            break;
        case 2:
            setMenuImages(ImageNames::live("大选择-默认"), ImageNames::live("大选择-选中"));
            break;
        case 3:
            setMenuImages(ImageNames::live("菜单"), ImageNames::live("菜单-选中"));
            hidenThirdBtn();
            chatBtn_->setHidden(true);
            // A listener never gets a tool, so nothing else would hide the brush colour button.
            hidColorSelectView();
            brashColorSelectBtn_->setHidden(true);
            break;
        default:
            return;
    }
    // The help button depends on a shared setting read at this moment; a later change shows only
    // when the type is set again.
    const auto names = hoverButtonNames(type, OrviLiveUIManager::sharedInstance().showHelp());
    for (size_t i = 0; i < names.size(); ++i) {
        auto button = OVButton::initWithTarget(this, &OVNewInteractiveView::btnsAction);
        const std::string& name = names[i];
        const auto look = std::find_if(kHoverLooks.begin(), kHoverLooks.end(),
                                       [&](const HoverLook& l) { return name == l.normal; });
        // A name without a row still gets its button, tag and place, only without images and
        // identifier, so the tags stay in step with the names.
        if (look != kHoverLooks.end()) {
            button->setImage(image(look->normal));
            button->setImage(image(look->pressed), platform::ControlStateHighlighted);
            button->setIdentifier(look->identifier);
        }
        // btnsAction subtracts the same base to get the position back.
        button->setTag(kMenuTagBase + static_cast<int64_t>(i));
        button->setBounds({0, 0, 40, 40});
        button->setCenter(menuBtn_->center());
        button->setAlpha(0);
        addSubview(button);
        // Folded behind the menu button until fanned out; the offset follows each fan.
        button->makeConstraints([&](platform::ConstraintMaker& m) {
            m.size().equalTo(platform::Size{40, 40});
            m.center().equalTo(*menuBtn_);
        });
        bringSubviewToFront(button.get());
        btnArr_.push_back(button);
    }
}

// Moves one button between two points while scaling it up (out) or down (in), starting after
// `begin` seconds. The animations only change what is drawn; the real position, constraints and
// alpha are set by the delayed task at the end.
void OVNewInteractiveView::fan(const std::shared_ptr<OVButton>& button, platform::Point from,
                               platform::Point to, bool out, double begin) {
    insertSubviewAbove(button, menuBtn_.get());
    const double start = platform::currentMediaTime() + begin;
    auto move = platform::BasicAnimation::create("position");
    move->fromValue = from;
    move->toValue = to;
    auto scale = platform::BasicAnimation::create("transform.scale");
    scale->fromValue = out ? 0.0 : 1.0;
    scale->toValue = out ? 1.0 : 0.0;
    for (const auto& a : {move, scale}) {
        a->duration = kFanDuration;
        a->beginTime = start;
        // Forwards fill without removal keeps the end pose drawn after the animation ends, so the
        // button does not jump back to where it started before the delayed task has run.
        a->fillMode = platform::FillMode::Forwards;
        a->removedOnCompletion = false;
    }
    // Keyed, so a later fan replaces these instead of piling up.
    platform::addAnimation(button->layer(), move, "fanPosition");
    platform::addAnimation(button->layer(), scale, "fanScale");

    // The end state is set once the longest of these animations could have ended; of overlapping
    // fans the last task to run decides. The constraints keep the place through later layouts.
    const platform::Point menu = menuBtn_->center();
    // The end point is kept relative to the menu button, so that the new constraints follow the
    // button when the view changes size. A fold ends at the menu's centre and gives (0, 0).
    const platform::Point offset{to.x - menu.x, to.y - menu.y};
    // The queued task holds both only weakly, so neither the view nor a replaced button is kept
    // alive by a pending fan.
    std::weak_ptr<OVNewInteractiveView> weak =
        std::static_pointer_cast<OVNewInteractiveView>(shared_from_this());
    std::weak_ptr<OVButton> weakButton = button;
    platform::DispatchQueue::main()->after(kFanDuration, [weak, weakButton, to, offset, out] {
        auto self = weak.lock();
        auto b = weakButton.lock();
        // A button a new menu type took off the view stays off it.
        if (!self || !b || b->superview() != self) return;
        // The old constraints still tie the button to its former place; without new ones the next
        // layout pass would undo the setCenter below.
        b->remakeConstraints([&](platform::ConstraintMaker& m) {
            m.size().equalTo(platform::Size{40, 40});
            m.center().equalTo(*self->menuBtn_).centerOffset(offset);
        });
        b->setCenter(to);
        // A folded button ends invisible; a fanned-out one gets its full alpha only here.
        b->setAlpha(out ? 1 : 0);
    });
}

// Fans the hover buttons into a row that ends one step left of the menu button. With five buttons
// the offsets are -5, -4, -3, -2 and -1 steps, so the first name lands furthest left, and it also
// starts first.
void OVNewInteractiveView::showBtns() {
    const platform::Point c = menuBtn_->center();
    const double n = static_cast<double>(btnArr_.size());
    for (size_t i = 0; i < btnArr_.size(); ++i) {
        const double at = static_cast<double>(i);
        fan(btnArr_[i], c, {c.x + kFanStep * at - kFanStep * n, c.y}, true, kFanStagger * at);
    }
}

// The reverse of showBtns, from the same positions. The delays run the other way: with five
// buttons the first waits 5 staggers and the last only 1, so the button nearest the menu goes in
// first.
void OVNewInteractiveView::hidenBtns() {
    if (btnArr_.empty()) platform::logInfo(kOVNewInteractiveViewToolsTag, "self.btnArr.count == 0");
    const platform::Point c = menuBtn_->center();
    const double n = static_cast<double>(btnArr_.size());
    for (size_t i = 0; i < btnArr_.size(); ++i) {
        const double at = static_cast<double>(i);
        fan(btnArr_[i], {c.x + kFanStep * at - kFanStep * n, c.y}, c, false, kFanStagger * (n - at));
    }
}

// A column above the menu button: y grows downwards, so index 0 of vbtnArr_ ends one step above
// the menu's centre and index 1 two steps above. Both start after the same delay.
void OVNewInteractiveView::showThirdBtn() {
    const platform::Point c = menuBtn_->center();
    for (size_t i = 0; i < vbtnArr_.size(); ++i) {
        fan(vbtnArr_[i], c, {c.x, c.y - kFanStep * static_cast<double>(i) - kFanStep}, true, kFanStagger);
    }
}

// The start points must match the end points in showThirdBtn, or the buttons would jump before
// folding.
void OVNewInteractiveView::hidenThirdBtn() {
    const platform::Point c = menuBtn_->center();
    for (size_t i = 0; i < vbtnArr_.size(); ++i) {
        fan(vbtnArr_[i], {c.x, c.y - kFanStep * static_cast<double>(i) - kFanStep}, c, false, kFanStagger);
    }
}

void OVNewInteractiveView::showMenuBtn() {
    // The flag makes repeated calls harmless; hidenMentBtn and foldAndShowTool clear it, after
    // which the next call counts again.
    if (isShowingHoverButton_) return;
    menuBtn_->setAlpha(1);
    isShowingHoverButton_ = true;
}

void OVNewInteractiveView::hidenMentBtn() {
    menuBtn_->setAlpha(0);
    // Folding is skipped when the flag is already clear. The flag is reset only after it has been
    // read here.
    if (isShowingHoverButton_) {
        hidenBtns();
        hidenThirdBtn();
    }
    isShowingHoverButton_ = false;
}

void OVNewInteractiveView::menuBtnAction(platform::Button&) {
    // Only types 0 and 2 get the two tool buttons; for the others just the row of hover buttons
    // moves.
    const bool tools = hoverButtonType_ == 0 || hoverButtonType_ == 2;
    // The selected state doubles as the record of whether the menu is fanned out, so each path
    // that folds the buttons on a choice also clears it.
    if (menuBtn_->isSelected()) {
        menuBtn_->setSelected(false);
        hidenBtns();
        if (tools) hidenThirdBtn();
    } else {
        menuBtn_->setSelected(true);
        showBtns();
        if (tools) showThirdBtn();
    }
}

void OVNewInteractiveView::btnsAction(platform::Button& button) {
    // The callback gets the position in hoverButtonNames, starting at 0. It runs before the fold,
    // so a handler that sets a new hover type has the new buttons folded, not the old ones.
    if (didMenuBlock) didMenuBlock(button.tag() - kMenuTagBase);
    hidenBtns();
    hidenThirdBtn();
    menuBtn_->setSelected(false);
}

// ---- Board tools ------------------------------------------------------------------------------

void OVNewInteractiveView::thirdBtnAction(platform::Button& button) {
    // The tag names the tool the pressed button currently offers; setBoardStatus has put it there.
    switch (button.tag()) {
        case kEditBoard:
            hidColorSelectView();
            // closeBrush leaves the board in pointer state and changeEditStatusImage then sets
            // edit. In the other order, a user whose type is not 0 would end with the pointer tag
            // and getBrushEditStatus would say false.
            closeBrush();
            changeEditStatusImage();
            break;
        case kPenBoard:
            // The colour pad is not closed here as in the other cases, because openBrush goes
            // through setBrashColor, which closes it.
            openBrush();
            changeBrushStatusImage();
            break;
        case kWipeBoard:
            hidColorSelectView();
            openWipe();
            changeWipeStatusImage();
            break;
        default:
            break;
    }
}

// Keeps the stored status, the colour button, the images and the tags in step. It only changes
// this view; the callers send the tool to the pages. The colour button shows for the pen alone.
void OVNewInteractiveView::setBoardStatus(int64_t status) {
    boardStatus_ = status;
    brashColorSelectBtn_->setHidden(status != kPenBoard);
    if (status == kPointerBoard) {
        // The driving user's pointer shows as edit.
        menuBtn_->setTag(interactiveUserType_ == 0 ? kEditBoard : kPointerBoard);
        // The pointer state leaves all images as they are and sets only the tags, so the fan
        // buttons offer wipe and pen.
        thirdBtn_->setTag(kWipeBoard);
        fourBtn_->setTag(kPenBoard);
        return;
    }
    auto look = std::find_if(kToolLooks.begin(), kToolLooks.end(),
                             [&](const ToolLook& l) { return l.tool == status; });
    // A status without a row has already been stored and has hidden the colour button; images and
    // tags stay those of the previous tool.
    if (look == kToolLooks.end()) return;
    setLook(*menuBtn_, look->menu, platform::ControlStateSelected);
    setLook(*thirdBtn_, look->third, platform::ControlStateHighlighted);
    setLook(*fourBtn_, look->four, platform::ControlStateHighlighted);
    menuBtn_->setTag(look->tool);
    thirdBtn_->setTag(look->thirdTag);
    fourBtn_->setTag(look->fourTag);
}

// The document windows' pages come first and the whiteboard last. Windows in streamFileViewArr_
// are not included, so tools and clearing do not reach them through this list.
std::vector<std::shared_ptr<platform::WebView>> OVNewInteractiveView::boards() {
    std::vector<std::shared_ptr<platform::WebView>> webs;
    for (const auto& window : fileViewArr_) webs.push_back(window->webView());
    webs.push_back(whiteBoardWebView_);
    return webs;
}

void OVNewInteractiveView::openBrush() {
    setBoardStatus(kPenBoard);
    // Passing the current colour index changes neither choice; it sends the stored colour and
    // width to the boards again and stops the windows from moving.
    setBrashColor(colorIndex_);
}

// Switches the pages to edit without touching whether windows can be moved, which is what sets it
// apart from closeBrush.
void OVNewInteractiveView::editBrush() {
    setBoardStatus(kEditBoard);
    for (const auto& web : boards()) FileCtrlJS::callJsBrushEdit(web);
}

void OVNewInteractiveView::openWipe() {
    setBoardStatus(kWipeBoard);
    // Loops over the windows rather than boards(), since each window must also be held in place
    // while the wiper is active.
    for (const auto& window : fileViewArr_) {
        FileCtrlJS::callJsWipe(window->webView());
        window->canMove(false);
    }
    FileCtrlJS::callJsWipe(whiteBoardWebView_);
}

// Ends drawing on all boards. Windows become movable again only for user type 0; for the others
// they stay as they were.
void OVNewInteractiveView::closeBrush() {
    setBoardStatus(kPointerBoard);
    const bool driving = interactiveUserType_ == 0;
    for (const auto& window : fileViewArr_) {
        FileCtrlJS::callJsBrushClose(window->webView());
        if (driving) window->canMove(true);
    }
    // The whiteboard stays selectable for whoever may draw on it.
    if (driving || hoverButtonType_ == 2) {
        FileCtrlJS::callJsBrushEdit(whiteBoardWebView_);
    } else {
        FileCtrlJS::callJsBrushClose(whiteBoardWebView_);
    }
}

// The shared end of each tool choice: fold everything, mark the menu as closed so that the next
// press opens it, then show the tool. It sends nothing to the pages.
void OVNewInteractiveView::foldAndShowTool(int64_t tool) {
    hidenBtns();
    hidenThirdBtn();
    isShowingHoverButton_ = false;
    menuBtn_->setSelected(false);
    setBoardStatus(tool);
}

void OVNewInteractiveView::changeBrushStatusImage() {
    foldAndShowTool(kPenBoard);
}

void OVNewInteractiveView::changeEditStatusImage() {
    foldAndShowTool(kEditBoard);
}

void OVNewInteractiveView::changeWipeStatusImage() {
    foldAndShowTool(kWipeBoard);
}

bool OVNewInteractiveView::getBrushStatus() const {
    // The menu button's tag is the source for these three queries, not boardStatus_. For user type
    // 0 the pointer state carries the edit tag, so it counts as edit.
    return menuBtn_->tag() == kPenBoard;
}

bool OVNewInteractiveView::getBrushEditStatus() const {
    return menuBtn_->tag() == kEditBoard;
}

bool OVNewInteractiveView::getBrushWipeStatus() const {
    return menuBtn_->tag() == kWipeBoard;
}

void OVNewInteractiveView::deleteBtnAction() {
    // The pages are cleared here first; the callback then tells the owner that it happened.
    for (const auto& web : boards()) FileCtrlJS::callJsClear(web);
    if (didDeleteBlock) didDeleteBlock();
}

// ---- Colour and width -------------------------------------------------------------------------

void OVNewInteractiveView::setBrashColor(int64_t index) {
    // One number carries both choices. Up to 11 it is a colour; above that, subtracting
    // kFirstWidthIndex gives the place in kLineWidths. The choice not named keeps its stored
    // value, and both are sent together below.
    if (index > 11) {
        lineWidthIndex_ = index - OVColorSelectView::kFirstWidthIndex;
    } else {
        colorIndex_ = index;
    }
    const std::string color = brushColor(colorIndex_);
    const double width = brushLineWidth(lineWidthIndex_);
    // The button shows the chosen colour itself, drawn as a 12 by 12 image.
    brashColorSelectBtn_->setImage(setBrushBtnImage(color, 12, 12));
    for (const auto& window : fileViewArr_) {
        FileCtrlJS::callJsBrushWithColorName(window->webView(), color, width);
        window->canMove(false);
    }
    FileCtrlJS::callJsBrushWithColorName(whiteBoardWebView_, color, width);
    // Choosing a colour or a width closes the pad, if it is open.
    hidColorSelectView();
}

void OVNewInteractiveView::showColorSelectView() {
    // A toggle, so the flag and the pad must change together; hidColorSelectView relies on the
    // flag to tell whether there is anything to close.
    isShowColor_ = !isShowColor_;
    showColorPad(isShowColor_);
}

void OVNewInteractiveView::hidColorSelectView() {
    if (isShowColor_) showColorSelectView();
}

void OVNewInteractiveView::showColorPad(bool show) {
    if (!show) {
        if (auto pad = tempColorSelectView_.lock()) pad->removeFromSuperview();
        // Only a weak reference is kept: the view hierarchy owns the pad, and removeFromSuperview
        // gives up that ownership.
        tempColorSelectView_.reset();
        return;
    }
    // A pad that still exists is left as it is, so there are never two at once.
    if (!tempColorSelectView_.expired()) return;
    auto pad = OVColorSelectView::create();
    std::weak_ptr<OVNewInteractiveView> weak =
        std::static_pointer_cast<OVNewInteractiveView>(shared_from_this());
    // The pad is a subview and owns this callback; a strong reference to the view would close a
    // cycle and keep both alive.
    pad->setDidSelect([weak](int64_t index) {
        if (auto self = weak.lock()) self->setBrashColor(index);
    });
    tempColorSelectView_ = pad;
    addSubview(pad);
    // Over the colour button's corner: 10 points past its leading edge and below its top.
    pad->makeConstraints([&](platform::ConstraintMaker& m) {
        m.size().equalTo(kColorPadSize);
        m.trailing().equalTo(*brashColorSelectBtn_, platform::LayoutAttribute::Leading).offset(10);
        m.bottom().equalTo(*brashColorSelectBtn_, platform::LayoutAttribute::Top).offset(10);
    });
    // The layout runs now so that the constraints have given the pad its size before the current
    // colour and width are marked.
    layoutIfNeeded();
    pad->selectIndex(colorIndex_);
    pad->selectWidth(lineWidthIndex_);
}
