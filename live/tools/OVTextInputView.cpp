/*
 * Runs the chat input bars that slide up from the bottom edge of the key window and follow the
 * keyboard. The base class does the shared work: show stores the caller's block, adds a dim layer
 * and the bar to the window and focuses the field, keyboard notifications then move the bar, and
 * the return key hands the text to the block and dismisses the bar. The three bars add their
 * layout, their colours and their own handling of closing and keyboard height. The flag gone_ ties
 * this together: once a dismissal has begun, keyboard notifications, further dismissals and
 * another show are ignored.
 */
#include "live/tools/OVTextInputView.h"

#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/device/UIDevice+OVDevice.h"
#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIImage+Util.h"
#include "live/tools/OVChatModel.h"
#include "platform/device/Device.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextRange.h"
#include "platform/ui/Window.h"

using platform::Color;
using platform::ConstraintMaker;
using platform::LayoutAttribute;

namespace {

platform::Size inputScreenSize() {
    return platform::Screen::main().bounds().size;
}

bool notchedPhone() {
    const std::string type = OVDevice::getDeviceType(platform::Device::current());
    // The names must match exactly. A type outside this list counts as having no notch, while the
    // simulator counts as having one.
    return type == "iPhone X" || type == "iPhone XR" || type == "iPhone XS Max" || type == "Simulator";
}

bool isPhone() {
    return platform::Device::current().idiom() == platform::DeviceIdiom::Phone;
}

}  // namespace

// ---- Shared behaviour ----------------------------------------------------------------------

OVChatInputBar::OVChatInputBar() {
    auto& center = platform::NotificationCenter::defaultCenter();
    const platform::ViewRef ref = this->ref();
    // Wraps a member function for the notification center. The reference is tested first, because
    // the bar may be destroyed by the time a notification arrives, and gone_ second, so that the
    // keyboard leaving during a dismissal does not move the bar again.
    auto handler = [ref, this](void (OVChatInputBar::*method)(const platform::Notification&)) {
        return [ref, this, method](const platform::Notification& n) {
            if (ref && !gone_) (this->*method)(n);
        };
    };
    // A bar listens to just one of the two keyboard events, and each handler has its own formula
    // for the position. Phones use the one for a keyboard that appears, other devices the one for
    // a changed frame.
    if (isPhone())
        observations_.push_back(center.addObserverForName(platform::kKeyboardWillShowNotification, {},
                                                          nullptr,
                                                          handler(&OVChatInputBar::keyboardWillShow)));
    else
        observations_.push_back(center.addObserverForName(platform::kKeyboardWillChangeFrameNotification, {},
                                                          nullptr,
                                                          handler(&OVChatInputBar::keyboardWillChangeFrame)));
    observations_.push_back(center.addObserverForName(platform::kKeyboardWillHideNotification, {}, nullptr,
                                                      handler(&OVChatInputBar::keyboardWillHide)));
    observations_.push_back(center.addObserverForName(platform::kKeyboardDidHideNotification, {}, nullptr,
                                                      handler(&OVChatInputBar::keyboardDidHide)));
    textField_ = platform::TextField::create();
    textField_->setReturnKeyType(platform::ReturnKeyType::Send);
    textField_->setPlaceholder("和大家说点什么");
    // The text and the placeholder start 8 points in, as in the views' text fields.
    textField_->setLeftView(platform::View::create({0, 0, 8, 8}));
    textField_->setLeftViewMode(platform::TextFieldViewMode::Always);
    textField_->setDelegate(this);
    textField_->addTarget(this, &OVChatInputBar::textFieldDidChange, platform::ControlEventEditingChanged);
}

OVChatInputBar::~OVChatInputBar() {
    // The observers are registered under tokens, so each one has to be removed here by its token.
    for (auto token : observations_) platform::NotificationCenter::defaultCenter().removeObserver(token);
}

// The constructors call this before they constrain the field, so that the field and the views it
// is tied to already share the bar as parent.
void OVChatInputBar::addField(const Color& background, double cornerRadius) {
    textField_->setBackgroundColor(background);
    textField_->layer().cornerRadius = cornerRadius;
    addSubview(textField_);
}

void OVChatInputBar::addTrailingButton(const std::shared_ptr<OVButton>& button, std::string_view title) {
    button->setTitle(std::string(title));
    button->setTitleColor(Extend::colorWithHexString("3691e3"));
    button->setTitleColor(Color::lightGray(), platform::ControlStateHighlighted);
    addSubview(button);
    button->makeConstraints([&](ConstraintMaker& make) {
        make.size().equalTo(platform::Size{45, 30});
        make.centerY().equalTo(*this);
        make.right().equalTo(*this).offset(-10);
    });
}

// Takes only the vertical position and the height from the caller; the horizontal placement is
// worked out here. On an inset bar and a screen 812 wide, the bar starts at 20 and is 792 wide, so
// it still reaches the right edge. A negative height becomes 0.
void OVChatInputBar::setBarFrame(platform::Rect asked) {
    const double width = inputScreenSize().width;
    const bool inset = insetOnNotchedPhones() && notchedPhone();
    setFrame(
        {inset ? 20.0 : 0.0, asked.origin.y, inset ? width - 20 : width, std::max(0.0, asked.size.height)});
}

void OVChatInputBar::addBackView(platform::View& window, bool behind) {
    auto dim = platform::View::create();
    dim->setBackgroundColor(Color::black().withAlpha(0.4));
    dim->addGestureRecognizer(
        platform::TapGestureRecognizer::create([ref = this->ref(), this](platform::GestureRecognizer&) {
            if (ref) tapBg();
        }));
    // The window owns the layer and the bar keeps a weak reference, so removeDimLayer does nothing
    // when the layer is already gone.
    dimLayer_ = dim;
    window.addSubview(dim);
    // At the back of the window the layer lies beneath the window's other subviews. Otherwise it
    // covers them, and the bar, which show adds afterwards, lies on top of it.
    if (behind) window.sendSubviewToBack(dim.get());
    dim->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(window); });
}

void OVChatInputBar::removeDimLayer() {
    if (auto dim = dimLayer_.lock()) dim->removeFromSuperview();
    dimLayer_.reset();
}

void OVChatInputBar::show(ContentStrBlock block, const Color& background, bool dimBehind) {
    contentStrBlock_ = std::move(block);
    auto window = platform::Window::keyWindow();
    // Without a key window, or after a dismissal, the block is stored but nothing is shown.
    if (!window || gone_) return;
    addBackView(*window, dimBehind);
    setBackgroundColor(background);
    window->addSubview(shared_from_this());
    const platform::Size screen = inputScreenSize();
    // The bar is first placed and laid out just below the screen, so that the animation has a
    // starting point to slide up from.
    setBarFrame({0, screen.height, screen.width, kHeight});
    layoutIfNeeded();
    platform::animateWithDuration(0.25, [&] {
        setBarFrame({0, screen.height - frame().size.height, screen.width, frame().size.height});
        // Focusing the field brings up the keyboard, whose notification then moves the bar from
        // the screen's bottom edge to its place above the keys.
        textField_->becomeFirstResponder();
    });
}

void OVChatInputBar::textFieldDidChange(platform::TextField& field) {
    if (&field != textField_.get()) return;
    const std::string& text = field.text();
    // The limit counts UTF-16 units, and a text of exactly kMaxLength passes. If an emoji of two
    // units follows kMaxLength - 1 letters, the text is one unit too long, and the cut removes the
    // whole emoji and leaves the letters.
    if (platform::utf16Length(text) <= kMaxLength) return;
    // Cut on a character boundary: a pair of units that would be split goes as a whole.
    field.setText(OVChatModel::cutToUnits(text, kMaxLength));
    PushVC::showMBProgressHUDInWindow(kTooLong);
}

bool OVChatInputBar::textFieldShouldReturn(platform::TextField& field) {
    // The block receives the text as it stands, even when it is empty. It has to run before the
    // field is cleared.
    if (contentStrBlock_) contentStrBlock_(field.text());
    field.setText("");
    tapBg();
    return true;
}

void OVChatInputBar::keyboardWillShow(const platform::Notification& n) {
    auto info = platform::KeyboardInfo::from(n);
    if (!info) return;
    const platform::Size screen = inputScreenSize();
    platform::animateWithDuration(info->duration, [&] {
        // The bar's lower edge meets the keyboard's upper edge. On a screen 800 high with a
        // keyboard of 300, the bar ends at 500 and starts kHeight above that.
        setBarFrame({0, screen.height - info->endFrame.size.height - kHeight, screen.width, kHeight});
    });
}

void OVChatInputBar::keyboardWillChangeFrame(const platform::Notification& n) {
    auto info = platform::KeyboardInfo::from(n);
    if (!info) return;
    const platform::Size screen = inputScreenSize();
    const double k = correctedKeyboardHeight(info->endFrame.size.height);
    platform::animateWithDuration(info->duration, [&] {
        // Takes off two bar heights, unlike keyboardWillShow. A bar whose correction lowers the
        // keyboard height by kHeight cancels one of them and ends up directly on the keyboard.
        setBarFrame({0, screen.height - k - 2 * kHeight, screen.width, kHeight});
    });
}

void OVChatInputBar::keyboardWillHide(const platform::Notification&) {
    const platform::Size screen = inputScreenSize();
    // Moves the bar below the screen but leaves it in the window; removing it is left to the
    // closing methods.
    setBarFrame({0, screen.height, screen.width, kHeight});
}

void OVChatInputBar::hideAnimated(bool editingInWindow) {
    if (gone_) return;
    // Set before editing ends, because ending it hides the keyboard and triggers the hide
    // notifications. The handlers must already be ignoring those, or they would place the bar
    // while it is sliding out.
    gone_ = true;
    removeDimLayer();
    // With the flag set, editing ends for whatever is focused in the window. Otherwise, or when
    // there is no key window, it ends inside the bar only.
    if (auto window = platform::Window::keyWindow(); editingInWindow && window)
        window->endEditing(true);
    else
        endEditing(true);
    const platform::Size screen = inputScreenSize();
    platform::animateWithDuration(
        0.1,
        [&] {
            setBarFrame({0, screen.height, screen.width, frame().size.height});
        },
        [self = shared_from_this()](bool) { self->removeFromSuperview(); });
}

void OVChatInputBar::removeAtOnce() {
    if (gone_) return;
    gone_ = true;
    // The dim layer goes too: left in the window it would swallow every tap on the room.
    removeDimLayer();
    // The window may hold the last reference to the bar, so the code after this removal must not
    // use the bar's members.
    removeFromSuperview();
    if (auto window = platform::Window::keyWindow()) window->endEditing(true);
}

void OVChatInputBar::close() {
    removeAtOnce();
}

void OVChatInputBar::tapBg() {
    hideAnimated(false);
}

// ---- The bar of every role -----------------------------------------------------------------

OVTextInputView::OVTextInputView() {
    sendBtn_ = OVButton::initWithTarget(this, &OVTextInputView::sendBtn);
    // The button is added before the field is constrained, because the field's right edge hangs on
    // it. In a bar 375 wide the button takes 320 to 365 and the field 15 to 310.
    addTrailingButton(sendBtn_, "取消");
    addField(Color::white(), 4);
    textField_->makeConstraints([&](ConstraintMaker& make) {
        make.height().equalTo(30);
        make.centerY().equalTo(*this);
        make.left().equalTo(*this).offset(15);
        make.right().equalTo(sendBtn_, LayoutAttribute::Left).offset(-10);
    });
}

void OVTextInputView::showWithTextInputViewContentStrBlock(ContentStrBlock block) {
    show(std::move(block), Color::rgb255(189, 194, 201), true);
}

void OVTextInputView::close() {
    // As a tap beside the bar, but editing ends in the bar only.
    hideAnimated(false);
}

// On a tablet this offsets the second bar height that keyboardWillChangeFrame subtracts. With a
// keyboard of 400 on a screen 1024 high, the bar's lower edge lands at 624, exactly where the
// keyboard starts.
double OVTextInputView::correctedKeyboardHeight(double keyboardHeight) const {
    return platform::Device::current().idiom() == platform::DeviceIdiom::Pad ? keyboardHeight - kHeight
                                                                             : keyboardHeight;
}

// ---- The teacher's bar with the chat-ban toggle --------------------------------------------

OVSwitchInputView::OVSwitchInputView() {
    switchBtn_ = OVButton::initWithTarget(this, &OVSwitchInputView::switchAction);
    switchBtn_->setImage(Util::setImageName("btn_gag_1"), platform::ControlStateNormal);
    switchBtn_->setImage(Util::setImageName("btn_gag_2"), platform::ControlStateSelected);
    switchBtn_->setIdentifier("chatBanToggle");
    auto divider = platform::View::create();
    divider->setBackgroundColor(Extend::colorWithHexString("dcdcdc"));
    sendBtn_ = OVButton::initWithTarget(this, &OVSwitchInputView::sendBtn);
    addSubview(switchBtn_);
    addSubview(divider);
    addTrailingButton(sendBtn_, "发送");
    addField(Color::white().withAlpha(0.95), 4);
    // From the left come the toggle at 10 to 60, the divider at 70 and the field from 80.5. In a
    // bar 375 wide the field ends at 310, as the button on the right takes the same room as in the
    // other bar.
    switchBtn_->makeConstraints([&](ConstraintMaker& make) {
        make.size().equalTo(platform::Size{50, 30});
        make.centerY().equalTo(*this);
        make.left().equalTo(*this).offset(10);
    });
    divider->makeConstraints([&](ConstraintMaker& make) {
        make.size().equalTo(platform::Size{0.5, 30});
        make.centerY().equalTo(*this);
        make.left().equalTo(switchBtn_, LayoutAttribute::Right).offset(10);
    });
    textField_->makeConstraints([&](ConstraintMaker& make) {
        make.height().equalTo(30);
        make.centerY().equalTo(*this);
        make.left().equalTo(divider, LayoutAttribute::Right).offset(10);
        make.right().equalTo(sendBtn_, LayoutAttribute::Left).offset(-10);
    });
}

void OVSwitchInputView::showWithTextInputViewContentStrBlock(ContentStrBlock block, SwitchBlock switchBlock) {
    switchBlock_ = std::move(switchBlock);
    // The toggle starts from select_ at each show. A press changes only the button's own state and
    // leaves select_ as it was.
    switchBtn_->setSelected(select_);
    show(std::move(block), Color::white().withAlpha(0.95), false);
}

// Does what the return key does, in the same order: hand over the text, clear the field, dismiss
// the bar.
void OVSwitchInputView::sendBtn() {
    if (contentStrBlock_) contentStrBlock_(textField_->text());
    textField_->setText("");
    tapBg();
}

void OVSwitchInputView::switchAction() {
    // Flipped before the report, so the block receives the new state: a press on an unselected
    // toggle reports true.
    switchBtn_->setSelected(!switchBtn_->isSelected());
    if (switchBlock_) switchBlock_(switchBtn_->isSelected());
}

// ---- The bar without buttons ---------------------------------------------------------------

OVLiveTextInputView::OVLiveTextInputView() {
    auto line = platform::View::create();
    line->setBackgroundColor(Extend::colorWithHexString("cd3131"));
    addSubview(line);
    addField(Color::white(), 0);
    line->makeConstraints([&](ConstraintMaker& make) {
        make.left().right().top().equalTo(*this);
        make.height().equalTo(0.5);
    });
    // The field is 40 points high here, not 30, and spans the bar except for 5 points on either
    // side, since there is no button to leave room for.
    textField_->makeConstraints([&](ConstraintMaker& make) {
        make.height().equalTo(40);
        make.centerY().equalTo(*this);
        make.left().equalTo(*this).offset(5);
        make.right().equalTo(*this).offset(-5);
    });
}

void OVLiveTextInputView::showWithTextInputViewContentStrBlock(ContentStrBlock block) {
    show(std::move(block), Extend::colorWithHexString("f8f8f8"), false);
}

void OVLiveTextInputView::tapBg() {
    // The block must hear the empty string once per dismissal, so a second tap during the slide
    // stops here.
    if (gone()) return;
    if (contentStrBlock_) contentStrBlock_("");
    hideAnimated(false);
}

// Serves a keyboard that goes away while the bar is still open. When tapBg began the dismissal,
// gone_ is already set and the notification is dropped before it gets here, so the block is not
// called with an empty string twice.
void OVLiveTextInputView::keyboardDidHide(const platform::Notification&) {
    if (contentStrBlock_) contentStrBlock_("");
    close();
}

double OVLiveTextInputView::correctedKeyboardHeight(double keyboardHeight) const {
    const auto& device = platform::Device::current();
    const bool landscape = device.orientation() == platform::DeviceOrientation::LandscapeLeft ||
                           device.orientation() == platform::DeviceOrientation::LandscapeRight;
    // On a tablet in landscape, a keyboard of 400 counts as 388, which puts the bar 12 points
    // lower. In any other orientation, including lying flat, the height stays as reported.
    return device.idiom() == platform::DeviceIdiom::Pad && landscape ? keyboardHeight - 12 : keyboardHeight;
}
