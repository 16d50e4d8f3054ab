/*
 * Draws one member row and turns presses on it into action codes for a block. Setting a record
 * shows one of two button sets that share the same places, then fills in icons, enabled states and
 * the name. Because cells are reused, the visibility of both sets is written every time. A guarded
 * press locks its button, asks for the own user, and only then checks roles and reports the record
 * held at that moment.
 */
#include "live/tools/OVMemberTableViewCell.h"

#include "foundation/tools/ModelMapping.h"
#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIImage+Util.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/ReceiptDelegate.h"
#include "sdk/v3/manager/UserManagerDelegate.h"
#include "ui/extensions/ImageNames.h"
#include "ui/extensions/NSString+atLastAddImage.h"
#include "ui/extensions/UIButton+ImageTitleSpacing.h"
#include "ui/extensions/UIView+AddLine.h"

#include <algorithm>
#include <fmt/format.h>

namespace {

constexpr const char* kOVMemberTableViewCellTag = "members";

std::shared_ptr<platform::Image> image(std::string_view name) {
    return Util::setImageName(name);
}

void setNormalImage(OVButton& button, std::string_view normal) {
    button.setImage(image(normal), platform::ControlStateNormal);
}

}  // namespace

// An unknown code gives no name, and setModel() then shows no picture. Codes 1 and 6 share an
// icon; they are the two that isWebClient() accepts.
std::optional<std::string> OVMemberTableViewCell::platformIconName(const std::string& sdk) {
    switch (orvi::integerValueOfText(sdk)) {
        case 0:
            return ImageNames::live("pc1");
        case 1:
            return ImageNames::live("ie");
        case 2:
            return ImageNames::live("window");
        case 3:
            return ImageNames::live("android");
        case 4:
            return ImageNames::live("ios");
        case 5:
            return ImageNames::live("Mac");
        case 6:
            return ImageNames::live("ie");
        default:
            return std::nullopt;
    }
}

// Two places depend on this: the member list uses it to fill its last part, and showStates() to
// disable the mic, stage and brush buttons.
bool OVMemberTableViewCell::isWebClient(const std::string& sdk) {
    const int64_t code = orvi::integerValueOfText(sdk);
    return code == 1 || code == 6;
}

// Role 1 may do everything here. Role 3 may use the member actions on all but other assistants:
// with id 7 it may act on assistant 7, itself, but not on assistant 9. Other roles get neither
// group. Codes not listed pass unchecked, so a new restricted code needs its own case.
bool OVMemberTableViewCell::actionAllowed(int64_t code, const OrviUser& viewer, const OrviUser& member) {
    switch (code) {
        case kMemberActionMic:
        case kMemberActionStage:
        case kMemberActionBrush:
        case kMemberActionChatBan:
            return viewer.role == 1 ||
                   (viewer.role == 3 && (member.role != 3 || member.user_id == viewer.user_id));
        case kMemberActionAllChatBan:
        case kMemberActionAllMute:
            return viewer.role == 1;
        default:
            return true;
    }
}

OVMemberTableViewCell::OVMemberTableViewCell()
    : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {
    auto& content = *contentView();
    headImage = platform::ImageView::create();
    userName = std::make_shared<platform::Label>();
    userName->setFont(platform::Font::systemFont(14));
    userName->setTextColor(Extend::colorWithHexString("333333"));

    // The mic, stage and brush buttons have a normal image only, which showStates() replaces to
    // show their state. The chat, remove, ban-all and mute-all buttons carry images for their
    // other states, so there setting a flag is enough.
    micBtn = OVButton::initWithTarget(this, &OVMemberTableViewCell::audioAction);
    setNormalImage(*micBtn, ImageNames::live("静音1"));
    videoBtn = OVButton::initWithTarget(this, &OVMemberTableViewCell::videoAction);
    setNormalImage(*videoBtn, ImageNames::live("上台"));
    authorizeBtn = OVButton::initWithTarget(this, &OVMemberTableViewCell::grantAction);
    setNormalImage(*authorizeBtn, ImageNames::live("未授权"));
    chatBtn = OVButton::initWithTarget(this, &OVMemberTableViewCell::chatBtnAction);
    setNormalImage(*chatBtn, ImageNames::live("禁言54"));
    chatBtn->setImage(image(ImageNames::live("取消禁言54")), platform::ControlStateSelected);
    chatBtn->setImage(image(ImageNames::live("禁言-禁用")), platform::ControlStateDisabled);
    exitBtn = OVButton::initWithTarget(this, &OVMemberTableViewCell::exitBtnAction);
    setNormalImage(*exitBtn, ImageNames::live("移出课堂"));
    exitBtn->setImage(image(ImageNames::live("退出课堂-禁用")), platform::ControlStateDisabled);
    // Despite its name, this button is the room-wide chat ban: it has the ban images and follows
    // isAllBan_. The video reset icon sits on firstBtn.
    resetVideoBtn = OVButton::initWithTarget(this, &OVMemberTableViewCell::resetVideoAction);
    setNormalImage(*resetVideoBtn, ImageNames::live("禁言all54"));
    resetVideoBtn->setImage(image(ImageNames::live("取消禁言all54")), platform::ControlStateSelected);
    allMuteBtn = OVButton::initWithTarget(this, &OVMemberTableViewCell::allMuteAction);
    setNormalImage(*allMuteBtn, ImageNames::live("全体静音54"));
    allMuteBtn->setImage(image(ImageNames::live("取消全体静音54")), platform::ControlStateSelected);
    firstBtn = OVButton::initWithTarget(this, &OVMemberTableViewCell::firstBtnAction);
    setNormalImage(*firstBtn, ImageNames::live("视频复位54"));
    const std::pair<OVButton*, const char*> identifiers[] = {
        {micBtn.get(), "memberMic"},   {videoBtn.get(), "memberStage"}, {authorizeBtn.get(), "memberDraw"},
        {chatBtn.get(), "memberChat"}, {exitBtn.get(), "memberRemove"}, {resetVideoBtn.get(), "allChatBan"},
        {allMuteBtn.get(), "allMute"}, {firstBtn.get(), "videoReset"}};
    for (const auto& [button, identifier] : identifiers) button->setIdentifier(identifier);
    userCount = OVButton::initWithTarget();
    setNormalImage(*userCount, ImageNames::live("在线人数"));
    userCount->setTitle("1人");
    userCount->titleLabel()->setFont(platform::Font::systemFont(12));
    userCount->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    userCount->setTitleColor(Extend::colorWithHexString("666666"));
    userCount->setBackgroundColor(Extend::colorWithHexString("f4f4f4"));
    userCount->layer().cornerRadius = 10;
    userCount->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Center);
    // 4 points between the icon and the count, which otherwise touch.
    ImageTitleSpacing::layoutButtonWithEdgeInsetsStyle(*userCount, ImageTitleSpacing::ImageLeft, 4);

    content.addSubview(headImage);
    content.addSubview(userName);
    for (const auto& b :
         {micBtn, videoBtn, authorizeBtn, chatBtn, exitBtn, resetVideoBtn, allMuteBtn, firstBtn, userCount})
        content.addSubview(b);
    selectionStyle = platform::TableViewCellSelectionStyle::None;
    setBackgroundColor(platform::Color::white());
    content.setBackgroundColor(platform::Color::white());
    AddLine::addBottomLineWithColor(*this, Extend::colorWithHexString("f4f4f4"), 0.5);
}

void OVMemberTableViewCell::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();
    // Fixed sizes, all centred vertically: placed by hand, since a row is laid out at every reload
    // and a constraint solve per row costs more than a frame of a long list.
    const platform::Rect box = contentView()->bounds();
    const double midY = box.size.height / 2;
    auto place = [midY](platform::View& v, double right, double width, double height) {
        v.setFrame({right - width, midY - height / 2, width, height});
    };
    // Both sets start at the same right edge and step by 48, a width of 40 plus a gap of 8. In a
    // row 400 wide exitBtn and firstBtn both begin at x 352, videoBtn and resetVideoBtn at 304.
    // They would cover one another if both sets were visible, which showTeacherBtn() and
    // showStudentBtn() prevent.
    double right = box.size.width - 8;
    for (const auto& b : {exitBtn, videoBtn, authorizeBtn, micBtn, chatBtn}) {
        place(*b, right, 40, 40);
        right -= 48;
    }
    right = box.size.width - 8;
    for (const auto& b : {firstBtn, resetVideoBtn, allMuteBtn}) {
        place(*b, right, 40, 40);
        right -= 48;
    }
    // Reads the frame of allMuteBtn, so it must follow the loop above. At width 400 the count ends
    // at 248 with the teacher style on and at 374 with it off.
    place(*userCount, showTeacherStyle_ ? allMuteBtn->frame().minX() - 8 : box.size.width - 26, 80, 20);
    place(*headImage, 37, 25, 25);
    const double nameLeft = headImage->frame().maxX() + 14;
    userName->setFrame({nameLeft, midY - 10.5, std::max(0.0, micBtn->frame().minX() - nameLeft), 21});
}

void OVMemberTableViewCell::setIsAllBan(bool on) {
    isAllBan_ = on;
    resetVideoBtn->setSelected(on);
}

void OVMemberTableViewCell::setIsAllMute(bool on) {
    isAllMute_ = on;
    allMuteBtn->setSelected(on);
}

void OVMemberTableViewCell::setModel(const OVUserSelectStatu& model) {
    model_ = model;
    const OrviUser member = model_.member();
    auto icon = platformIconName(member.sdk);
    // Null clears the icon left by the record this cell showed before.
    headImage->setImage(icon ? image(*icon) : nullptr);
    userName->setText(member.user_nickname);
    if (member.role == 1)
        showTeacherBtn();
    else
        showStudentBtn();
    // Has to follow showTeacherBtn(), which unhides these three. The count stays visible in a
    // teacher's row and moves right into the freed space at the next layout.
    if (!showTeacherStyle_) {
        resetVideoBtn->setHidden(true);
        allMuteBtn->setHidden(true);
        firstBtn->setHidden(true);
    }
    setNeedsLayout();
    showStates(model_, member);
}

// This and showStudentBtn() each write all nine controls, so a reused cell keeps no button from
// its former role.
void OVMemberTableViewCell::showTeacherBtn() {
    for (const auto& b : {micBtn, videoBtn, authorizeBtn, chatBtn, exitBtn}) b->setHidden(true);
    for (const auto& b : {resetVideoBtn, allMuteBtn, firstBtn, userCount}) b->setHidden(false);
}

void OVMemberTableViewCell::showStudentBtn() {
    for (const auto& b : {micBtn, videoBtn, authorizeBtn, chatBtn, exitBtn}) b->setHidden(false);
    for (const auto& b : {resetVideoBtn, allMuteBtn, firstBtn, userCount}) b->setHidden(true);
}

// Repaints from the given record without storing it, so presses go on reporting the one last
// passed to setModel().
void OVMemberTableViewCell::changImage(const OVUserSelectStatu& model) {
    showStates(model, model.member());
}

void OVMemberTableViewCell::showStates(const OVUserSelectStatu& model, const OrviUser& member) {
    if (isWebClient(member.sdk)) {
        authorizeBtn->setEnabled(false);
        micBtn->setEnabled(false);
        videoBtn->setEnabled(false);
        setNormalImage(*authorizeBtn, ImageNames::live("不能授权"));
        setNormalImage(*micBtn, ImageNames::live("不能静音"));
        setNormalImage(*videoBtn, ImageNames::live("不能上台"));
    } else {
        const OVPrivilege privilege = OVPrivilege::fromValue(member.privilege);
        platform::logInfo(kOVMemberTableViewCellTag, "privilege.person_speak = {}", privilege.person_speak);
        chatBtn->setSelected(privilege.bannedFromChat());
        // Mic and brush are offered only for a member with a stream. Without one, just the stage
        // button of the three stays enabled, with the icon for bringing the member up. Each branch
        // sets the enabled flags because a reused cell may come from another.
        if (model.hasStream) {
            for (const auto& b : {authorizeBtn, micBtn, videoBtn}) b->setEnabled(true);
            setNormalImage(*videoBtn, ImageNames::live("下台"));
            setNormalImage(*micBtn, privilege.rowShowsUnmute() ? ImageNames::live("取消静音")
                                                               : ImageNames::live("静音"));
            setNormalImage(*authorizeBtn,
                           privilege.holdsBrush() ? ImageNames::live("未授权") : ImageNames::live("授权"));
        } else {
            authorizeBtn->setEnabled(false);
            micBtn->setEnabled(false);
            videoBtn->setEnabled(true);
            setNormalImage(*authorizeBtn, ImageNames::live("不能授权"));
            setNormalImage(*micBtn, ImageNames::live("不能静音"));
            setNormalImage(*videoBtn, ImageNames::live("上台"));
        }
    }
    // A raised hand replaces the role suffix: an assistant with a hand up shows the nickname and
    // the hand picture, without 助教.
    if (model.isHansUp)
        userName->setAttributedText(
            atLastAddImage::attatchImage(member.user_nickname, image(ImageNames::live("举手"))));
    else if (member.role == 1)
        userName->setText(fmt::format("{} · 主讲", member.user_nickname));
    else if (member.role == 3)
        userName->setText(fmt::format("{} · 助教", member.user_nickname));
    else
        userName->setText(member.user_nickname);
    // Outside the branches above, so it applies to web clients as well; on an assistant's row both
    // are switched off whatever the viewer's role.
    chatBtn->setEnabled(member.role != 3);
    exitBtn->setEnabled(member.role != 3);
}

void OVMemberTableViewCell::report(int64_t code) {
    if (btnDidBlock_) btnDidBlock_(code, model_);
}

void OVMemberTableViewCell::lockedPress(const std::shared_ptr<OVButton>& button, int64_t code) {
    // The unlock belongs to the control, whatever record the row shows a second later.
    button->setEnabled(false);
    // The unlock is scheduled before the fetch, so it comes whether the fetch succeeds, fails or
    // never starts for lack of a user manager. The weak pointer lets a discarded button go.
    platform::DispatchQueue::main()->after(kLockSeconds, [weak = std::weak_ptr<OVButton>(button)] {
        if (auto b = weak.lock()) b->setEnabled(true);
    });
    auto users = OrviSDKManager::getUserManager();
    if (!users) return;
    // The reply may come after the cell is gone, so the raw pointer is used only behind a test of
    // ref.
    const platform::ViewRef ref = this->ref();
    auto* self = this;
    users->getSelfUser(Receipt<User>::init(
        [ref, self, code](const User& own) {
            // An extension that can't be read leaves a default user, and actionAllowed() judges
            // the press by that user's role.
            const OrviUser viewer = OrviUser::fromUserExtend(own.user_extend).value_or(OrviUser{});
            // Checked in a later turn, against the record the row holds by then.
            platform::dispatchMain([ref, self, code, viewer] {
                if (!ref) return;
                if (actionAllowed(code, viewer, self->model_.member())) self->report(code);
            });
        },
        [](const std::string& error) {
            // A failed fetch ends here: the action is not reported, and the user has to press
            // again.
            platform::logInfo(kOVMemberTableViewCellTag, "own member not fetched: {}", error);
        }));
}
