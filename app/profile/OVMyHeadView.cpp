/*
 * Draws the profile header and passes its taps on to the owner. The constructor creates the
 * subviews through their lazy getters, stacks them and then calls creatLayout, which places them
 * relative to the card and the avatar. Later the owner fills in the user through setUser and
 * chooses between the badge with its hint and the upgrade button. The two tap blocks are looked up
 * at the moment of the tap, so they can be set after construction.
 */
#include "app/profile/OVMyHeadView.h"

#include "app/common/PageRoot.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageLoader.h"

namespace {
constexpr const char* kAvatarPlaceholder = "默认头像-个人中心";
}

// All subviews are added before creatLayout runs, because its constraints relate them to this view
// and to each other.
OVMyHeadView::OVMyHeadView(platform::Rect frame) : platform::View(frame) {
    // The order is the stacking order from back to front: the background, the card, the white
    // disc, the avatar, then texts and buttons. Moving the background or the card to a later place
    // would cover the others.
    for (const std::shared_ptr<platform::View>& v : std::initializer_list<std::shared_ptr<platform::View>>{
             myBkg(), headBigBkg(), headBkgView(), headImage(), myTitle(), myNickName(), idImage(),
             idExplain(), updateVIP(), settingBtn(), expireTimeL()})
        addSubview(v);
    creatLayout();
}

const std::shared_ptr<platform::ImageView>& OVMyHeadView::myBkg() {
    if (!myBkg_) {
        myBkg_ = platform::ImageView::create(platform::Image::named("背景my"));
        // Filling the area while keeping the proportions can make the picture larger than its
        // view, so the overflow has to be clipped.
        myBkg_->setContentMode(platform::ContentMode::ScaleAspectFill);
        myBkg_->setClipsToBounds(true);
    }
    return myBkg_;
}

const std::shared_ptr<platform::ImageView>& OVMyHeadView::headBigBkg() {
    if (!headBigBkg_) {
        auto card = platform::Image::named("头像背景");
        // The insets mark the borders that keep their size while the middle stretches to the
        // card's width. A picture that cannot be found yields a null image instead of a call on a
        // null pointer.
        headBigBkg_ = platform::ImageView::create(card ? card->resizable({10, 100, 100, 10}) : nullptr);
    }
    return headBigBkg_;
}

const std::shared_ptr<platform::View>& OVMyHeadView::headBkgView() {
    if (!headBkgView_) {
        headBkgView_ = platform::View::create();
        headBkgView_->setBackgroundColor(platform::Color::white());
        auto& layer = headBkgView_->layer();
        // Half of the 92 side set in creatLayout, which makes the view a disc. The shadow sits on
        // this separate view because the avatar clips to its bounds, and a clipped view would cut
        // off its own shadow.
        layer.cornerRadius = 46;
        layer.shadowColor = platform::Color::gray();
        layer.shadowOpacity = 0.52;
        layer.shadowOffset = {0, 2};
    }
    return headBkgView_;
}

const std::shared_ptr<platform::ImageView>& OVMyHeadView::headImage() {
    if (!headImage_) {
        headImage_ = platform::ImageView::create(platform::Image::named(kAvatarPlaceholder));
        headImage_->setIdentifier("headImage");
        // Half of the 88 side, so the avatar is round as well. Centred on the disc of 92, it
        // leaves a white ring 2 wide. The radius and the size in creatLayout must change together.
        headImage_->layer().cornerRadius = 44;
        headImage_->setClipsToBounds(true);
        headImage_->setUserInteractionEnabled(true);
        // The getter first runs inside the constructor, when no shared_ptr owns the view yet and
        // weak_from_this would be empty. The block therefore carries a view reference and tests it
        // before using the raw pointer.
        platform::ViewRef alive = ref();
        headImage_->addGestureRecognizer(
            platform::TapGestureRecognizer::create([alive, this](platform::GestureRecognizer&) {
                if (alive) headImageAction();
            }));
    }
    return headImage_;
}

const std::shared_ptr<platform::Label>& OVMyHeadView::myTitle() {
    if (!myTitle_) {
        myTitle_ = platform::Label::create();
        myTitle_->setText(platform::localizedString("我的"));
        myTitle_->setTextColor(platform::Color::white());
        myTitle_->setFont(platform::Font::systemFont(18));
        myTitle_->setTextAlignment(platform::TextAlignment::Center);
    }
    return myTitle_;
}

const std::shared_ptr<platform::Label>& OVMyHeadView::myNickName() {
    if (!myNickName_) {
        myNickName_ = platform::Label::create();
        myNickName_->setTextColor(platform::Color::black());
        myNickName_->setFont(platform::Font::systemFont(16));
        myNickName_->setTextAlignment(platform::TextAlignment::Center);
        // Works together with the right-hand limit in creatLayout; without that limit the label
        // would simply grow with the name.
        myNickName_->setLineBreakMode(platform::LineBreakMode::TruncateTail);
    }
    return myNickName_;
}

const std::shared_ptr<platform::ImageView>& OVMyHeadView::idImage() {
    if (!idImage_) idImage_ = platform::ImageView::create(platform::Image::named("未认证"));
    return idImage_;
}

const std::shared_ptr<platform::Button>& OVMyHeadView::idExplain() {
    if (!idExplain_) {
        idExplain_ = platform::Button::create();
        idExplain_->setIdentifier("idExplain");
        idExplain_->setTitle(platform::localizedString("认证后，可享受更多权益"));
        idExplain_->setTitleColor(Extend::colorWithHexString("EF334E"));
        idExplain_->titleLabel()->setFont(platform::Font::systemFont(12));
        idExplain_->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Left);
    }
    return idExplain_;
}

// Starts hidden, because it shares its place with the hint button. No action is attached here, nor
// for the hint.
const std::shared_ptr<OVButton>& OVMyHeadView::updateVIP() {
    if (!updateVIP_) {
        updateVIP_ = OVButton::initWithTarget();
        updateVIP_->setIdentifier("updateVIP");
        updateVIP_->setTitle(platform::localizedString("升级为机构"));
        updateVIP_->setTitleColor(Extend::colorWithHexString("CD3131"));
        updateVIP_->titleLabel()->setFont(platform::Font::systemFont(12));
        updateVIP_->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Left);
        updateVIP_->setHidden(true);
    }
    return updateVIP_;
}

const std::shared_ptr<platform::Button>& OVMyHeadView::settingBtn() {
    if (!settingBtn_) {
        settingBtn_ = platform::Button::create();
        settingBtn_->setIdentifier("settingBtn");
        settingBtn_->setImage(platform::Image::named("设置5"));
        // Guards the raw pointer in the same way as the avatar's tap: after the view is gone the
        // action does nothing.
        platform::ViewRef alive = ref();
        settingBtn_->addAction(
            [alive, this](platform::Control&) {
                if (alive) jumpSettingVC();
            },
            platform::ControlEventTouchUpInside);
    }
    return settingBtn_;
}

const std::shared_ptr<platform::Label>& OVMyHeadView::expireTimeL() {
    if (!expireTimeL_) {
        expireTimeL_ = platform::Label::create();
        expireTimeL_->setTextColor(platform::Color::red());
        expireTimeL_->setFont(platform::Font::systemFont(10));
    }
    return expireTimeL_;
}

void OVMyHeadView::creatLayout() {
    using platform::LayoutAttribute;
    // Read once while the constraints are made. They are not rebuilt later, so the offsets stay as
    // chosen here.
    const bool notch = orvi::common::isNotchDevice();
    expireTimeL()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.right().equalTo(*this).offset(-20);
        make.top().equalTo(*this).offset(100);
    });
    // The background takes a share of this view's height and the card hangs from its bottom edge.
    // At a height of 300 the background ends at about 260, and the card reaches from about 127 to
    // 291, which leaves roughly 9 below it.
    myBkg()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().leading().trailing().equalTo(*this);
        make.height().equalTo(*this).multipliedBy(0.865801);
    });
    headBigBkg()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.leading().equalTo(*this).offset(6);
        make.trailing().equalTo(*this).offset(-6);
        make.height().equalTo(164);
        make.bottom().equalTo(myBkg(), LayoutAttribute::Bottom).offset(31);
    });
    // Counted from the card's left edge, the disc spans 17 to 109 and the avatar 19 to 107. The
    // nickname, 16 further right, starts at 123.
    headBkgView()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{92, 92});
        make.centerY().equalTo(headBigBkg());
        make.left().equalTo(headBigBkg()).offset(17);
    });
    headImage()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{88, 88});
        make.center().equalTo(headBkgView());
    });
    myTitle()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{80, 25});
        make.centerX().equalTo(*this);
        make.top().equalTo(*this).offset(notch ? 55 : 31);
    });
    myNickName()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.height().equalTo(20);
        make.top().equalTo(headBigBkg()).offset(60);
        make.left().equalTo(headImage(), LayoutAttribute::Right).offset(16);
        // A long name is cut with "…" inside the card rather than running off the screen.
        make.right().lessThanOrEqualTo(headBigBkg()).offset(-16);
    });
    // The badge follows the nickname directly: 60 to 80 below the card's top for the name, 80 to
    // 110 for the badge. It starts at 123 and ends at 198, so the hint begins at 203.
    idImage()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{75, 30});
        make.left().equalTo(myNickName());
        make.top().equalTo(myNickName(), LayoutAttribute::Bottom);
    });
    idExplain()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.height().equalTo(16);
        make.left().equalTo(idImage(), LayoutAttribute::Right).offset(5);
        make.centerY().equalTo(idImage());
        make.right().equalTo(headBigBkg()).offset(-16);
    });
    // Covers exactly the hint's area, so the two are meant to be shown in turn, not at the same
    // time.
    updateVIP()->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(idExplain()); });
    settingBtn()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{44, 44});
        make.right().equalTo(*this);
        make.top().equalTo(*this).offset(notch ? 44 : 30);
    });
}

void OVMyHeadView::setUser(const OVUser& user) {
    user_ = user;
    // A user without a nickname clears the label, so the name of the previous user does not
    // remain.
    myNickName()->setText(user.userNickname.value_or(""));
    platform::WebCache::setImageWithURL(*headImage(), user.userAvatar.value_or(""),
                                        platform::Image::named(kAvatarPlaceholder));
    // A new name changes the label's width, so the layout has to be worked out again.
    setNeedsLayout();
}

// Whoever shows the badge and the hint again also has to hide the upgrade button, or it will lie
// over the hint.
void OVMyHeadView::hideIDView(bool hidden) {
    idImage()->setHidden(hidden);
    idExplain()->setHidden(hidden);
}

void OVMyHeadView::headImageAction() {
    // Calling an empty std::function throws, so a tap without an owner's block is ignored. The
    // settings button does the same.
    if (didHeadViewBlock) didHeadViewBlock();
}

void OVMyHeadView::jumpSettingVC() {
    if (didSettingAction) didSettingAction();
}
