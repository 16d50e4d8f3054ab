/*
 * Builds a box of three rows and turns the user's changes on its controls into calls of the
 * owner's blocks. The constructor creates the views and nests them; their places come later, from
 * subViewLayout for the box and its rows and from changeLayoutAnimate for the panel within its
 * superview. A flip of the video or audio switch first toggles the lock on the other switch and
 * then reports the new value, while the camera control reports directly. The two closing methods
 * run their block and then hide the panel.
 */
#include "live/room/OVLiveSetting.h"

#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIImage+Util.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Font.h"
#include "ui/extensions/ImageNames.h"

using platform::ConstraintMaker;
using platform::LayoutAttribute;

namespace {

// The titles leave room for the row's icon before the text.
const std::string kIndent(11, ' ');
constexpr const char* kBlue = "00bcf6";

// The label forms the whole white row, not just its text: subViewLayout stretches it across the
// box and aligns the icon and the control to it.
std::shared_ptr<platform::Label> rowTitle(const std::string& text) {
    auto label = platform::Label::create();
    label->setText(kIndent + text);
    label->setFont(platform::Font::systemFont(16));
    label->setTextColor(Extend::colorWithHexString("333333"));
    label->setBackgroundColor(platform::Color::white());
    return label;
}

std::shared_ptr<platform::ImageView> rowIcon(const char* name) {
    auto icon = platform::ImageView::create();
    icon->setImage(Util::setImageName(name));
    return icon;
}

}  // namespace

// Creating the panel through make_shared gives it the shared owner that shared_from_this in
// closeAction and doneAction relies on.
std::shared_ptr<OVLiveSetting> OVLiveSetting::initWithCancelBlock(Block cancelBlock, Block doneBlock,
                                                                  SwitchBlock videoChangeBlock,
                                                                  SwitchBlock audioChangeBlock,
                                                                  CameraBlock camareChangeBlock) {
    return std::make_shared<OVLiveSetting>(std::move(cancelBlock), std::move(doneBlock),
                                           std::move(videoChangeBlock), std::move(audioChangeBlock),
                                           std::move(camareChangeBlock));
}

OVLiveSetting::OVLiveSetting(Block cancelBlock, Block doneBlock, SwitchBlock videoChangeBlock,
                             SwitchBlock audioChangeBlock, CameraBlock camareChangeBlock)
    : OVPopShadowView(platform::Rect{}),
      cancelBlock_(std::move(cancelBlock)),
      doneBlock_(std::move(doneBlock)),
      videoChangeBlock_(std::move(videoChangeBlock)),
      audioChangeBlock_(std::move(audioChangeBlock)),
      camareChangeBlock_(std::move(camareChangeBlock)) {
    headView_ = platform::View::create();
    headView_->setBackgroundColor(Extend::colorWithHexString("f4f4f4"));
    headView_->setTag(kContentBoxTag);

    videoTitle_ = rowTitle("视频输入");
    camareTitle_ = rowTitle("摄像头");
    audioTitle_ = rowTitle("音频输入");
    videoImage_ = rowIcon(ImageNames::live("翻转镜头set"));
    camareImage_ = rowIcon(ImageNames::live("摄像头set"));
    audioImage_ = rowIcon(ImageNames::live("麦克风set"));

    videoSwitch_ = platform::Switch::create();
    videoSwitch_->setOnTintColor(Extend::colorWithHexString(kBlue));
    videoSwitch_->addTarget(this, &OVLiveSetting::videoChangeAction, platform::ControlEventValueChanged);

    // The order of the titles matters: setVideoValue selects segment 0 for the front camera, and
    // camareChangeAction reports any other segment as the back one.
    camareSwitch_ = platform::SegmentedControl::create({"前置", "后置"});
    camareSwitch_->setTintColor(Extend::colorWithHexString(kBlue));
    camareSwitch_->setSelectedSegmentIndex(0);
    camareSwitch_->addTarget(this, &OVLiveSetting::camareChangeAction, platform::ControlEventValueChanged);

    audioSwitch_ = platform::Switch::create();
    audioSwitch_->setOnTintColor(Extend::colorWithHexString(kBlue));
    audioSwitch_->addTarget(this, &OVLiveSetting::audioChangeAction, platform::ControlEventValueChanged);
    videoSwitch_->setIdentifier("videoSwitch");
    camareSwitch_->setIdentifier("cameraChoice");
    audioSwitch_->setIdentifier("audioSwitch");

    addSubview(headView_);
    // The titles come first because later siblings are drawn above earlier ones; added last, these
    // opaque labels would cover the icons and controls. The casts give the list one element type.
    for (const std::shared_ptr<platform::View>& v : {std::static_pointer_cast<platform::View>(videoTitle_),
                                                     std::static_pointer_cast<platform::View>(camareTitle_),
                                                     std::static_pointer_cast<platform::View>(audioTitle_),
                                                     std::static_pointer_cast<platform::View>(videoImage_),
                                                     std::static_pointer_cast<platform::View>(camareImage_),
                                                     std::static_pointer_cast<platform::View>(audioImage_),
                                                     std::static_pointer_cast<platform::View>(videoSwitch_),
                                                     std::static_pointer_cast<platform::View>(camareSwitch_),
                                                     std::static_pointer_cast<platform::View>(audioSwitch_)})
        headView_->addSubview(v);

    setBackgroundColor(platform::Color::clear());
    layer().cornerRadius = 4;
}

// The camera flag has the opposite sense to the one handed to the camera block: true means front
// here and back there.
void OVLiveSetting::setVideoValue(bool videoOn, bool audioOn, bool frontCamera) {
    videoSwitch_->setOn(videoOn);
    audioSwitch_->setOn(audioOn);
    camareSwitch_->setSelectedSegmentIndex(frontCamera ? 0 : 1);
}

// Enabling is separate from the lock, which flip applies through setUserInteractionEnabled, so
// enabling the controls here does not unlock a locked switch.
void OVLiveSetting::setFunctionBtn(bool enabled) {
    audioSwitch_->setEnabled(enabled);
    videoSwitch_->setEnabled(enabled);
    camareSwitch_->setEnabled(enabled);
}

void OVLiveSetting::closeAction() {
    // The block may drop the owner's last reference to the panel; this one keeps the object alive
    // until hidden() has returned.
    auto keep = shared_from_this();
    if (cancelBlock_) cancelBlock_();
    hidden();
}

void OVLiveSetting::doneAction() {
    // Holds the panel for the same reason as closeAction does.
    auto keep = shared_from_this();
    if (doneBlock_) doneBlock_();
    hidden();
}

// Toggles the lock. Starting unlocked, a flip of the video switch finds the flags false, sets them
// and stops touches on the audio switch; the next video flip finds them true, clears them and lets
// touches through again. The flags do not record which switch set the lock. That works because the
// locked switch takes no touches, so the user's next flip comes from the other one.
void OVLiveSetting::flip(platform::Switch& other) {
    // The flags always agree: a set flag means the other switch is locked by this one's flip.
    const bool locked = switchOpen_;
    switchOpen_ = switchClose_ = !locked;
    other.setUserInteractionEnabled(locked);
}

void OVLiveSetting::videoChangeAction(platform::Switch& sender) {
    // The lock changes before the block runs, so the block already sees the new flags, and the
    // lock works even with an empty block.
    flip(*audioSwitch_);
    if (videoChangeBlock_) videoChangeBlock_(sender.isOn());
}

void OVLiveSetting::audioChangeAction(platform::Switch& sender) {
    flip(*videoSwitch_);
    if (audioChangeBlock_) audioChangeBlock_(sender.isOn());
}

// Takes no part in the lock: a camera change leaves both flags and both switches as they are.
void OVLiveSetting::camareChangeAction(platform::SegmentedControl& sender) {
    if (camareChangeBlock_) camareChangeBlock_(sender, sender.selectedSegmentIndex() != 0);
}

void OVLiveSetting::subViewLayout() {
    headView_->makeConstraints([&](ConstraintMaker& make) {
        make.bottom().leading().trailing().equalTo(*this);
        make.height().equalTo(kBoxHeight);
    });
    videoTitle_->makeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(headView_).offset(10);
        make.leading().equalTo(headView_).offset(10);
        make.trailing().equalTo(headView_).offset(-10);
        make.height().equalTo(40);
    });
    // `above` is the row that the next title hangs from. It moves on at the end of each pass, so
    // the rows start at 10, 50.5 and 91; the grey box shows through the gaps as dividing lines.
    std::shared_ptr<platform::View> above = videoTitle_;
    for (const auto& title : {camareTitle_, audioTitle_}) {
        title->makeConstraints([&](ConstraintMaker& make) {
            make.size().equalTo(videoTitle_);
            make.centerX().equalTo(videoTitle_);
            make.top().equalTo(above, LayoutAttribute::Bottom).offset(0.5);
        });
        above = title;
    }
    const std::pair<std::shared_ptr<platform::ImageView>, std::shared_ptr<platform::Label>> icons[] = {
        {videoImage_, videoTitle_}, {camareImage_, camareTitle_}, {audioImage_, audioTitle_}};
    for (const auto& [icon, iconTitle] : icons) {
        const auto& title = iconTitle;  // a structured binding is not captured by every compiler
        icon->makeConstraints([&](ConstraintMaker& make) {
            make.size().equalTo(platform::Size{24, 24});
            make.leading().equalTo(title).offset(10);
            make.centerY().equalTo(title);
        });
    }
    const std::pair<std::shared_ptr<platform::Switch>, std::shared_ptr<platform::Label>> switches[] = {
        {videoSwitch_, videoTitle_}, {audioSwitch_, audioTitle_}};
    for (const auto& [control, switchTitle] : switches) {
        const auto& title = switchTitle;
        control->makeConstraints([&](ConstraintMaker& make) {
            make.size().equalTo(platform::Size{40, 30});
            make.centerY().equalTo(title);
            make.trailing().equalTo(title).offset(-20);
        });
    }
    camareSwitch_->makeConstraints([&](ConstraintMaker& make) {
        make.size().equalTo(platform::Size{160, 36});
        make.centerY().equalTo(camareTitle_);
        make.trailing().equalTo(camareTitle_).offset(-8);
    });
}

void OVLiveSetting::changeLayoutAnimate() {
    // The edges are tied to the superview, so a panel that has not been added to one is left
    // unconstrained. Laying the container out at once gives the panel its frame before this method
    // returns.
    if (auto container = superview()) {
        makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(container); });
        container->layoutIfNeeded();
    }
}
