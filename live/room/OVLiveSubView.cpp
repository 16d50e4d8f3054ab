/*
 * Drives a video tile that shows either the render view with a name bar or, when the member's
 * video is hidden, an avatar with a voice button. setStream binds a status, picks one of the two
 * states, fills in the texts and the avatar and then runs the layout, which computes the frames by
 * hand from the tile's bounds. Dragging uses the base's ghost: moves store a band height in h_,
 * and on release endDrag compares the ghost's top with it to choose between two endings. These
 * differ in the reference size given to the move-end block, the notifications posted and the
 * moment the ghost goes.
 */
#include "live/room/OVLiveSubView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIImage+Util.h"
#include "live/tools/OVChatModel.h"
#include "live/tools/OVPrivilege.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/device/Device.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextRange.h"

#include <algorithm>

namespace {

constexpr double kAvatarSide = 60;
constexpr double kNameFont = 10;
constexpr double kNickFont = 9;

}  // namespace

OVLiveSubView::OVLiveSubView(platform::Rect frame) : OVBaseTouchView(frame) {
    setClipsToBounds(true);

    contentView_ = platform::View::create(contentFrame(frame.size));
    contentView_->setBackgroundColor(platform::Color::black());
    contentView_->setClipsToBounds(true);

    bottomView_ = platform::View::create();
    bottomView_->setBackgroundColor(platform::Color::rgba(1, 1, 1, 0.6));
    bottomView_->layer().cornerRadius = 2;
    bottomView_->setClipsToBounds(true);
    nickName_ = platform::Label::create();
    nickName_->setFont(platform::Font::systemFont(kNickFont));
    nickName_->setTextColor(platform::Color::rgba(0.2, 0.2, 0.2, 1));
    nickName_->setTextAlignment(platform::TextAlignment::Center);
    nickName_->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                   platform::AutoresizingFlexibleHeight);
    bottomView_->addSubview(nickName_);

    headImg_ = platform::ImageView::create();
    headImg_->layer().cornerRadius = 28;
    headImg_->setClipsToBounds(true);
    headImg_->setHidden(true);
    nameImg_ = platform::ImageView::create(platform::Image::named("名字"));
    nameLB_ = platform::Label::create();
    nameLB_->setFont(platform::Font::systemFont(kNameFont));
    nameLB_->setTextColor(Extend::colorWithHexString("333333"));
    nameLB_->setTextAlignment(platform::TextAlignment::Center);
    nameImg_->addSubview(nameLB_);
    headImg_->addSubview(nameImg_);

    voiceImg_ = platform::Button::create();
    voiceImg_->setHidden(true);

    handsImage_ = platform::ImageView::create(Util::setImageName("举手"));
    handsImage_->setContentMode(platform::ContentMode::ScaleToFill);
    handsImage_->setHidden(true);

    progressView_ = platform::ProgressView::create();
    progressView_->setProgressTintColor(Extend::colorWithHexString("00A3FF"));

    // Later siblings are drawn above earlier ones: the avatar covers the video area, and the voice
    // button covers the avatar corner that it overlaps.
    for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{
             contentView_, bottomView_, handsImage_, progressView_, headImg_, voiceImg_}) {
        addSubview(v);
    }
    // Places the pieces for the initial frame. A subclass's override is not reached from a
    // constructor, and the name bar waits for a status.
    layoutSubviews();
}

OVLiveSubView::~OVLiveSubView() {
    // Clears what is registered under this address, so the centre cannot call a destroyed tile.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// The smallest centred 16:9 area that covers the tile; the overflow is clipped. A 160 × 120 tile
// is taller than 90, so the area is 213.3 × 120 at x = −26.7; a 160 × 80 tile gets 160 × 90 at y =
// −5.
platform::Rect OVLiveSubView::contentFrame(platform::Size tile) {
    platform::Size size;
    if (tile.height > tile.width * 9 / 16) {
        size = {tile.height * 16 / 9, tile.height};
    } else {
        size = {tile.width, tile.width * 0.5625};
    }
    return {(tile.width - size.width) / 2, (tile.height - size.height) / 2, size.width, size.height};
}

// Counts UTF-16 units, not bytes: "ab" stays as it is and "abcdef" becomes "abc...".
std::string OVLiveSubView::shortName(const std::string& nickname) {
    if (platform::utf16Length(nickname) < 3) return nickname;
    return platform::substringUtf16(nickname, {0, 3}) + "...";
}

// Placed by hand: the video area's size follows the tile's shape at every pass, and the pieces
// around it follow the video area and the texts.
void OVLiveSubView::layoutSubviews() {
    const platform::Rect b = bounds();
    contentView_->setFrame(contentFrame(b.size));
    // Stretches the render view and the default image alike, so neither needs a layout of its own.
    for (const auto& sub : contentView_->subviews()) sub->setFrame(contentView_->bounds());

    progressView_->setFrame({0, b.height() - 2, b.width(), 2});
    handsImage_->setFrame({8, contentView_->frame().y() + 8, 20, 20});

    const platform::Rect head{(b.width() - kAvatarSide) / 2, (b.height() - kAvatarSide) / 2, kAvatarSide,
                              kAvatarSide};
    headImg_->setFrame(head);
    nameImg_->setFrame({0, kAvatarSide - 45, kAvatarSide, 45});
    const double nameHeight = platform::Font::systemFont(kNameFont).sizeOf(nameLB_->text()).height;
    // Keeps the text's lower edge 4 points above that of the name image: a text 12 high starts at
    // 29 and ends at 41 of 45.
    nameLB_->setFrame({0, 45 - 4 - nameHeight, kAvatarSide, nameHeight});
    // The button's lower right corner lies 5 points beyond the avatar's. In a 160 × 90 tile the
    // avatar ends at (110, 75), so the button starts at (85, 50) and ends at (115, 80).
    voiceImg_->setFrame({head.maxX() + 5 - 30, head.maxY() + 5 - 30, 30, 30});
    layoutNickName();
}

void OVLiveSubView::layoutNickName() {
    if (!stream_) return;  // the bar is placed once a status is bound
    // The extra 12 points leave 6 on either side of the centred text.
    const double width = platform::Font::systemFont(kNickFont).sizeOf(nickName_->text()).width + 12;
    bottomView_->setFrame({5, bounds().height() - 6 - 12, width, 12});
    nickName_->setFrame(bottomView_->bounds());
}

void OVLiveSubView::setStream(std::shared_ptr<OrviStatus> status) {
    // A null status leaves the previous binding and its display untouched.
    if (!status) {
        platform::Log::shared().write(platform::LogLevel::Warn, "live", "video tile: no status to bind");
        return;
    }
    stream_ = std::move(status);
    if (stream_->view) contentView_->addSubview(stream_->view);

    const OrviUser& user = stream_->user_extend;
    const OVPrivilege privilege = OVPrivilege::fromValue(user.privilege);
    showVideo(!privilege.videoHidden());

    const std::string nickname = OVChatModel::cutNickname(user.user_nickname);
    nickName_->setText(nickname);
    nameLB_->setText(shortName(nickname));

    // The member record keeps no difference between an absent avatar and the empty text: both
    // select the default avatar.
    platform::WebCache::cancelImageLoad(*headImg_);
    // With the earlier load cancelled, a late picture of the previous member cannot replace the
    // one chosen here.
    if (user.user_avatar.empty()) {
        headImg_->setImage(Util::setImageName("默认头像-大"));
    } else {
        // Shown when it arrives; a failure leaves the avatar empty.
        headImg_->setImage(nullptr);
        platform::WebCache::setImageWithURL(*headImg_, user.user_avatar);
    }

    // Has to follow the adding of the render view, which would otherwise end up above the default
    // image.
    showDefaulImage(stream_->stream_info.video_type == 1);
    // The texts are new and stream_ is set, so this pass can size the name bar and fit the render
    // view.
    layoutSubviews();
}

// Switches between two exclusive pairs: avatar and voice button, or video area and name bar. The
// constructor starts in the video state.
void OVLiveSubView::showVideo(bool show) {
    headImg_->setHidden(show);
    voiceImg_->setHidden(show);
    contentView_->setHidden(!show);
    bottomView_->setHidden(!show);
}

void OVLiveSubView::showDefaulImage(bool show) {
    if (!show) {
        // The image view is taken out but kept, so the next show reuses it.
        if (defaultImage_) defaultImage_->removeFromSuperview();
        return;
    }
    if (!defaultImage_) {
        defaultImage_ = platform::ImageView::create(Util::setImageName("Bitmap"));
        defaultImage_->setContentMode(platform::ContentMode::ScaleAspectFill);
    }
    contentView_->addSubview(defaultImage_);  // above the render view
    // Sized here because a call from outside setStream need not be followed by a layout pass.
    defaultImage_->setFrame(contentView_->bounds());
}

void OVLiveSubView::showHand(bool show) {
    handsImage_->setHidden(!show);
}

void OVLiveSubView::setMuteStat(bool muted) {
    voiceStat_ = muted;
    if (muted) {
        voiceImg_->setImage(Util::setImageName("静音-1"));
        // A muted tile shows no sound level; unmuting leaves the bar at its last value.
        progressView_->setProgress(0);
    } else {
        voiceImg_->setImage(Util::setImageName("声音"));
    }
}

void OVLiveSubView::panGestureRecognizer(platform::PanGestureRecognizer& g) {
    if (!canMove()) return;
    switch (g.state()) {
        case platform::GestureState::Began:
            beginDrag(g);
            break;
        case platform::GestureState::Changed:
            if (moveGhost(g)) {
                // endDrag reads this band height on release.
                h_ = platform::Device::current().idiom() == platform::DeviceIdiom::Pad ? kTabletBand
                                                                                       : kPhoneBand;
            }
            break;
        case platform::GestureState::Ended:
            // endDrag uses the ghost without a test, so it must exist here; beginDrag adds none
            // when the tile has no superview.
            if (tempView()) {
                const double vy = g.velocityInView(this).y;
                endDrag(vy);
            }
            break;
        case platform::GestureState::Cancelled:
        case platform::GestureState::Failed:
            // An interrupted drag takes the base's release, without the band decision or the
            // notifications of endDrag.
            endMove();
            break;
        default:
            break;
    }
}

void OVLiveSubView::endDrag(double verticalSpeed) {
    auto ghost = tempView();
    const platform::Rect moved = ghost->frame();
    const platform::Rect screen = platform::Screen::main().bounds();
    const double wide = std::max(screen.width(), screen.height());
    const double fifth = screen.width() / 5;
    const bool upward = verticalSpeed < 0;
    // An upward release counts within the whole band, any other within its upper half. With a band
    // of 100 and the ghost's top at 70, an upward release gives true, while a downward one or one
    // at rest gives false.
    const bool back = upward ? moved.y() <= h_ : moved.y() < h_ / 2;

    // Weak references keep a pending animation from prolonging the life of the tile or the ghost.
    std::weak_ptr<OVLiveSubView> weak = std::static_pointer_cast<OVLiveSubView>(shared_from_this());
    std::weak_ptr<OVTempMoveView> weakGhost = ghost;
    auto dropGhost = [weak, weakGhost] {
        auto g = weakGhost.lock();
        if (!g) return;
        g->removeFromSuperview();
        // A new drag may have begun during the animation; its ghost must not be forgotten in place
        // of this one.
        if (auto self = weak.lock(); self && self->tempView() == g) self->forgetGhost();
    };
    ghost.reset();

    // In the band the ghost stays until the animation ends. A release that is not upward then
    // reports the move against the screen's longer side; an upward one skips the block and may
    // post the add-back notification instead.
    if (back) {
        platform::animateWithDuration(
            kMoveEndAnimation, [&] { setFrame(moved); },
            [weak, dropGhost, upward, moved, wide](bool) {
                auto self = weak.lock();
                // The ghost lives in the superview and can outlast the tile, so it is removed even
                // when the tile is gone.
                if (!self) return dropGhost();
                if (!upward) self->reportMoveEnd(moved, wide, true);
                dropGhost();
                self->post(kTranslationNotification);
                if (upward && self->canAutoMoveBlock_) self->post(kAddBackNotification);
            });
        return;
    }
    platform::animateWithDuration(
        kMoveEndAnimation, [&] { setFrame(moved); },
        [weak, upward, moved, fifth](bool) {
            if (auto self = weak.lock()) self->reportMoveEnd(moved, fifth, upward);
        });
    // Outside the band the ghost goes and the notification is posted without waiting for the
    // animation's completion, which is when the block runs.
    dropGhost();
    post(kMovedOutNotification);
}

// checkSuperview merely adds a warning about an empty superview; the block runs either way. A
// referenceWidth of 200 gives the reference (0, 0, 200, 112.5).
void OVLiveSubView::reportMoveEnd(platform::Rect moved, double referenceWidth, bool checkSuperview) {
    if (!moveEndBlock()) return;
    if (checkSuperview) {
        auto super = superview();
        if (super && super->bounds().width() == 0 && super->bounds().height() == 0) {
            platform::Log::shared().write(platform::LogLevel::Warn, "live", "superview的宽高为0");
        }
    }
    moveEndBlock()(*this, moved, {0, 0, referenceWidth, referenceWidth * 9 / 16});
}

// Sends the tile itself as the object, so observers can tell which one moved.
void OVLiveSubView::post(const char* name) {
    platform::NotificationCenter::defaultCenter().post(
        name, std::static_pointer_cast<OVLiveSubView>(shared_from_this()));
}
