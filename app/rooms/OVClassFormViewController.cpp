/*
 * Builds and runs a class form on top of views that are each made on first use and then kept in a
 * member. Loading adds the views, chains their constraints from the title bar down to the done
 * button, and lets the concrete form fill itself in. After that the switches move two flags that
 * decide which row hangs under which, and the pickers and field watchers keep texts and picked
 * values in step. A press on the done button reads the fields and switches again, stops at the
 * first failing check, and otherwise posts the body the concrete form supplies. Callbacks that can
 * outlive the form hold it weakly, so a late reply, picker or session event does nothing once the
 * form is gone.
 */
#include "app/rooms/OVClassFormViewController.h"

#include "app/common/OVChangeLogoManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/device/UIDevice+OVDevice.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/ModelMapping.h"
#include "foundation/tools/OVCommonTools.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/device/Device.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Animation.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextRange.h"
#include "platform/ui/Window.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "ui/popups/OVDataPickerView.h"
#include "ui/popups/OVlengthOfClassTimePickerView.h"

#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <regex>

using platform::localizedString;

namespace {

constexpr std::string_view kClassFormTag = "ClassForm";
// The rows, the done button and the first assistant row share this height, and the offsets that
// line up the switches and the currency label are worked out against it.
constexpr double kRowHeight = 44;
constexpr double kFade = 0.15;

platform::Color hex(std::string_view text) {
    return Extend::colorWithHexString(text);
}

std::shared_ptr<platform::Switch> makeSwitch(const char* identifier) {
    auto s = platform::Switch::create();
    s->setIdentifier(identifier);
    return s;
}

// A prompt as the field's placeholder: 999999, system font 14.
void setPrompt(platform::TextField& field, const std::string& prompt) {
    platform::TextAttributes attributes;
    attributes.foregroundColor = hex("999999");
    attributes.font = platform::Font::systemFont(14);
    field.setAttributedPlaceholder(platform::AttributedString(prompt, attributes));
}

// A disabled text field serves as the caption, so tapping it opens no keyboard. The switch that
// belongs to it is a separate sibling view laid over its right end by placeSwitch.
std::shared_ptr<OVTextFieldCreatClassImage> captionRow(const std::string& text) {
    auto row = OVTextFieldCreatClassImage::create();
    row->setFieldImageStyle(0);
    row->setText(text);
    row->setEnabled(false);
    return row;
}

// The type string must match one of these names exactly. Its one use here is the title bar height:
// a match gives 88, any other type 64.
bool isNotchedDevice() {
    const std::string type = OVDevice::getDeviceType(platform::Device::current());
    return type == "iPhone X" || type == "iPhone XR" || type == "iPhone XS Max" || type == "Simulator";
}

// Both views must already be in the same view tree, because the switch is tied to the row's centre
// and right edge. It therefore follows the row when optimeUI or classTextViewUI moves it.
void placeSwitch(platform::Switch& sw, const std::shared_ptr<OVTextFieldCreatClassImage>& row) {
    sw.makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{51, 31});
        make.centerY().equalTo(row);
        make.right().equalTo(row).offset(-10);
    });
}

}  // namespace

// ---- OVPasswordCreatRoomTextField ----------------------------------------------------------------

std::shared_ptr<OVPasswordCreatRoomTextField> OVPasswordCreatRoomTextField::create(
    const std::string& placeholder) {
    auto field = std::make_shared<OVPasswordCreatRoomTextField>();
    // Both image names are left out, so the field has no left icon. leftViewRectForBounds still
    // reserves the inset where the text begins.
    field->setupLeftImageName(std::nullopt, std::nullopt, placeholder,
                              OVPasswordTextFieldImage::defaultPlaceholderColor());
    field->setSecureTextEntry(true);
    field->setPwdBtn(platform::Image::named("眼睛"), platform::Image::named("眼睛-打开"));
    return field;
}

platform::Rect OVPasswordCreatRoomTextField::leftViewRectForBounds(const platform::Rect&) const {
    // The left view is placed at x 10 with no width, which leaves the text a 10 point margin and
    // draws nothing there.
    return {{10, 0}, {0, frame().height()}};
}

// ---- Values -----------------------------------------------------------------------------------

std::optional<int64_t> OVClassFormViewController::parsePriceHundredths(std::string_view text) {
    // At most nine whole digits are let through, so the multiplication by 100 and the addition
    // below stay far inside 64 bits. Signs, blanks, an empty text and a bare trailing point such
    // as "12." do not match. The pattern is static and so compiled once.
    static const std::regex pattern("^([0-9]{1,9})(?:\\.([0-9]{1,2}))?$");
    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_match(text.begin(), text.end(), m, pattern)) return std::nullopt;
    int64_t value = std::stoll(m[1].str()) * 100;
    if (m[2].matched) {
        std::string decimals = m[2].str();
        // One decimal means tenths and has to be padded: "12.5" gives "50" and 1250, while "12.05"
        // gives "05" and 1205. Without the padding "12.5" would also read as 1205.
        if (decimals.size() == 1) decimals += "0";
        value += std::stoll(decimals);
    }
    // The limit itself is allowed: "50000" gives 5000000 and passes, "50000.01" gives 5000001 and
    // is refused.
    if (value > kMaxPriceHundredths) return std::nullopt;
    return value;
}

std::string OVClassFormViewController::priceText(int64_t hundredths) {
    // The remainder is padded to two digits, so 1230 becomes "12.30" and 5 becomes "0.05". Values
    // from parsePriceHundredths are not negative, so no sign can turn up in the decimals.
    return fmt::format("{}.{:02}", hundredths / 100, hundredths % 100);
}

std::string OVClassFormViewController::startText(int64_t seconds) {
    return OVCommonTools::formatdate(OVCommonTools::Date(std::chrono::seconds(seconds)), "MM月dd日 HH时mm分");
}

std::string OVClassFormViewController::lengthText(int64_t seconds) {
    // A negative length counts as 0. Seconds short of a full minute are dropped: 5459 gives
    // "01时30分", and 93600 gives "26时00分".
    const int64_t length = std::max<int64_t>(0, seconds);
    return fmt::format("{:02}时{:02}分", length / 3600, (length % 3600) / 60);
}

int64_t OVClassFormViewController::itemNumber(const std::optional<std::string>& item) {
    // The two characters are bytes, so an item needs two leading digits: "02时" gives 2, but "2时"
    // gives 0 because its second byte belongs to the Chinese character. "不限时长" gives 0 as well.
    if (!item || item->size() < 2) return 0;
    const std::string head = item->substr(0, 2);
    // The cast matters because bytes of Chinese characters can be negative as plain char, and
    // isdigit is undefined for such values.
    if (!std::isdigit(static_cast<unsigned char>(head[0])) ||
        !std::isdigit(static_cast<unsigned char>(head[1])))
        return 0;
    return std::stoi(head);
}

// ---- Views ------------------------------------------------------------------------------------

std::function<void(platform::Control&)> OVClassFormViewController::action(
    std::function<void(OVClassFormViewController&, platform::Control&)> method) {
    // The weak pointer is taken when the control is built, so the form must already be owned by a
    // shared_ptr. A control made in a constructor would get an empty pointer and its action would
    // never run. It points to the base controller, hence the cast before the method is called.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    return [weak, method = std::move(method)](platform::Control& control) {
        if (auto self = std::dynamic_pointer_cast<OVClassFormViewController>(weak.lock()))
            method(*self, control);
    };
}

// Returns the member and runs make only while it is still null. The member is set after make
// returns, so a make function must not call its own accessor, or it would recurse without end.
template <class T, class Make>
static const std::shared_ptr<T>& lazily(std::shared_ptr<T>& member, Make make) {
    if (!member) member = make();
    return member;
}

const std::shared_ptr<platform::View>& OVClassFormViewController::titleView() {
    return lazily(titleView_, [] {
        auto bar = platform::View::create();
        bar->setBackgroundColor(platform::Color::white());
        return bar;
    });
}

const std::shared_ptr<OVButton>& OVClassFormViewController::backBtn() {
    return lazily(backBtn_, [&] {
        auto button = OVButton::initWithTarget(
            action([](OVClassFormViewController& self, platform::Control&) { self.close(); }));
        button->setImage(platform::Image::named("返回"));
        button->setIdentifier("back");
        return button;
    });
}

const std::shared_ptr<platform::Label>& OVClassFormViewController::titleLB() {
    return lazily(titleLB_, [] {
        auto label = platform::Label::create();
        label->setFont(platform::Font::systemFont(18));
        label->setTextColor(hex("333333"));
        label->setTextAlignment(platform::TextAlignment::Center);
        return label;
    });
}

const std::shared_ptr<OVCreatClassView>& OVClassFormViewController::roomNameTF() {
    return lazily(roomNameTF_, [&] {
        auto row = OVCreatClassView::create();
        row->leftL()->setText(localizedString("课堂名称"));
        row->rightField()->setIdentifier("title");
        // Only the create form gets the prompt and the tap that moves focus from anywhere on the
        // row into the field.
        if (!isEditForm()) {
            setPrompt(*row->rightField(), localizedString("请输入课堂名称"));
            // The row keeps the recognizer, so a strong capture of the row would make the two hold
            // each other alive.
            std::weak_ptr<OVCreatClassView> weakRow = row;
            row->addGestureRecognizer(
                platform::TapGestureRecognizer::create([weakRow](platform::GestureRecognizer&) {
                    if (auto r = weakRow.lock()) r->rightField()->becomeFirstResponder();
                }));
        }
        return row;
    });
}

const std::shared_ptr<OVCreatClassView>& OVClassFormViewController::teacherSpeak() {
    return lazily(teacherSpeak_, [&] {
        auto row = OVCreatClassView::create();
        row->leftL()->setText(localizedString("主讲人"));
        row->rightField()->setIdentifier("speaker");
        if (!isEditForm()) setPrompt(*row->rightField(), localizedString("主讲人账号"));
        return row;
    });
}

const std::shared_ptr<OVTextListView>& OVClassFormViewController::addTeacherAssistant() {
    return lazily(addTeacherAssistant_, [] {
        auto list = OVTextListView::create();
        list->firstSetHeight(kRowHeight);
        list->setMaxItem(3);
        return list;
    });
}

const std::shared_ptr<OVTextFieldCreatClassImage>& OVClassFormViewController::passTF() {
    return lazily(passTF_, [] { return captionRow(localizedString("加密")); });
}

const std::shared_ptr<platform::Switch>& OVClassFormViewController::pwdSwitchBtn() {
    return lazily(pwdSwitchBtn_, [&] {
        auto sw = makeSwitch("pwdSwitch");
        sw->addAction(action([](OVClassFormViewController& self, platform::Control& c) {
                          self.changeHasPwd(static_cast<platform::Switch&>(c).isOn());
                      }),
                      platform::ControlEventValueChanged);
        return sw;
    });
}

const std::shared_ptr<OVPasswordCreatRoomTextField>& OVClassFormViewController::passwordTF() {
    return lazily(passwordTF_, [&] {
        auto field = OVPasswordCreatRoomTextField::create(passwordPlaceholder());
        field->setFieldImageStyle(0);
        field->setIdentifier("password");
        // Starts hidden to match passwordTFShow_, which is false at first. From then on optimeUI
        // sets the visibility from that flag.
        field->setHidden(true);
        field->addAction(
            action([](OVClassFormViewController& self, platform::Control&) { self.passwordChanged(); }),
            platform::ControlEventEditingChanged);
        return field;
    });
}

const std::shared_ptr<OVCreatClassTimeVIew>& OVClassFormViewController::openTime() {
    return lazily(openTime_, [&] {
        auto row = OVCreatClassTimeVIew::create();
        row->leftL()->setText(localizedString("开课时间"));
        row->rightField()->setTextAlignment(platform::TextAlignment::Right);
        // As delegate the form refuses editing of this field in textFieldShouldBeginEditing, so
        // its text changes through code such as startPicked and not by typing.
        row->rightField()->setDelegate(this);
        row->btn()->setIdentifier("startTime");
        if (!isEditForm()) setPrompt(*row->rightField(), localizedString("请选择开课日期"));
        std::weak_ptr<platform::ViewController> weak = weak_from_this();
        row->setBtnBlock([weak] {
            if (auto self = std::dynamic_pointer_cast<OVClassFormViewController>(weak.lock()))
                self->didBtnAction();
        });
        return row;
    });
}

const std::shared_ptr<OVCreatClassTimeLongView>& OVClassFormViewController::lengthOfClass() {
    return lazily(lengthOfClass_, [&] {
        auto row = OVCreatClassTimeLongView::create();
        row->leftL()->setText(localizedString("开课时长"));
        // The same arrangement as the start time: the delegate blocks typing and the button over
        // the row opens the picker.
        row->rightField()->setDelegate(this);
        row->btn()->setIdentifier("length");
        if (!isEditForm()) setPrompt(*row->rightField(), localizedString("不限时长"));
        row->btn()->addAction(
            action([](OVClassFormViewController& self, platform::Control&) { self.didAction(); }),
            platform::ControlEventTouchUpInside);
        return row;
    });
}

const std::shared_ptr<OVTextFieldCreatClassImage>& OVClassFormViewController::pay() {
    return lazily(pay_, [] { return captionRow(localizedString("付费")); });
}

const std::shared_ptr<platform::Switch>& OVClassFormViewController::paySwitchBtn() {
    return lazily(paySwitchBtn_, [&] {
        auto sw = makeSwitch("paySwitch");
        sw->addAction(action([](OVClassFormViewController& self, platform::Control& c) {
                          self.changePay(static_cast<platform::Switch&>(c).isOn());
                      }),
                      platform::ControlEventValueChanged);
        return sw;
    });
}

const std::shared_ptr<OVTextFieldImage>& OVClassFormViewController::payTF() {
    return lazily(payTF_, [&] {
        auto field = OVTextFieldImage::create({}, std::nullopt, localizedString("请输入价格"));
        field->setFieldImageStyle(0);
        field->setIdentifier("price");
        field->setHidden(true);
        // The delegate call at the end of editing rewrites the typed price with two decimals,
        // while the editing action below caps it during typing.
        field->setDelegate(this);
        if (isEditForm()) field->setKeyboardType(platform::KeyboardType::NumberPad);
        field->addAction(
            action([](OVClassFormViewController& self, platform::Control&) { self.priceChanged(); }),
            platform::ControlEventEditingChanged);
        return field;
    });
}

const std::shared_ptr<platform::Label>& OVClassFormViewController::moneyLabel() {
    return lazily(moneyLabel_, [] {
        auto label = platform::Label::create();
        label->setText(localizedString("元"));
        label->setTextColor(platform::Color::black());
        label->setFont(platform::Font::systemFont(15));
        label->setTextAlignment(platform::TextAlignment::Right);
        label->setHidden(true);
        return label;
    });
}

const std::shared_ptr<OVTextFieldCreatClassImage>& OVClassFormViewController::videoBtn() {
    return lazily(videoBtn_, [] { return captionRow(localizedString("视频自动上台")); });
}

const std::shared_ptr<platform::Switch>& OVClassFormViewController::videoSwitchBtn() {
    return lazily(videoSwitchBtn_, [] { return makeSwitch("videoSwitch"); });
}

const std::shared_ptr<platform::Label>& OVClassFormViewController::topicLB() {
    return lazily(topicLB_, [] {
        auto label = platform::Label::create();
        label->setText(localizedString("课堂加密后，学生要输入密码进入课堂"));
        label->setFont(platform::Font::systemFont(12));
        label->setTextColor(hex("666666"));
        label->setTextAlignment(platform::TextAlignment::Center);
        return label;
    });
}

const std::shared_ptr<OVRedButton>& OVClassFormViewController::creatBtn() {
    return lazily(creatBtn_, [&] {
        auto button = OVRedButton::initWithTarget(
            action([](OVClassFormViewController& self, platform::Control&) { self.creatAction(); }));
        button->setTitle(localizedString("完成"));
        button->setIdentifier("done");
        return button;
    });
}

// ---- Life cycle -------------------------------------------------------------------------------

OVClassFormViewController::~OVClassFormViewController() {
    // Covers a form destroyed without a last viewWillDisappear. The listener holds the form
    // weakly, so an event arriving in between finds nothing to call.
    if (listener_)
        if (auto manager = OrviSDKManager::getConnectManager()) manager->removeDelegate(listener_);
}

void OVClassFormViewController::viewDidLoad() {
    LoginParentViewController::viewDidLoad();
    // Only the full variant shows the paid rows.
    if (OVChangeLogoManager::shareInstance().isChange()) ishide = 0;
    // The decision is taken once. Layout, switches, checks and encryption() read paidRows_, so
    // changing ishide after loading has no effect.
    paidRows_ = ishide == 1;
    if (auto bg = bgImageView()) bg->setImage(nullptr);
    view()->setBackgroundColor(hex("f8f8f8"));

    auto content = contentView();
    titleView()->addSubview(backBtn());
    titleView()->addSubview(titleLB());
    // The views have to be in the content before creatLayout runs, because constraints between
    // views need a common ancestor. Switches come after their caption rows so that they lie on top
    // of them.
    for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{
             titleView(), roomNameTF(), teacherSpeak(), addTeacherAssistant(), passTF(), pwdSwitchBtn(),
             openTime(), lengthOfClass(), passwordTF(), videoBtn(), videoSwitchBtn()})
        content->addSubview(v);
    // Without paid rows these four views stay out of the tree, and code that ties constraints to
    // them has to ask paidRows_ first.
    if (paidRows_) {
        for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{pay(), paySwitchBtn(),
                                                                                    payTF(), moneyLabel()})
            content->addSubview(v);
    }
    content->addSubview(topicLB());
    content->addSubview(creatBtn());
    creatLayout();
    // Comes last so that a form's fill() finds the views added and constrained, and may already
    // call showPassword or showPay, which remake some of those constraints.
    fill();
}

void OVClassFormViewController::viewWillAppear(bool animated) {
    LoginParentViewController::viewWillAppear(animated);
    // One listener is made and reused for later appearances, so the object removed in
    // viewWillDisappear is the same one that was added here. Only its second callback is given,
    // and that one reports the end of the session.
    if (!listener_) {
        std::weak_ptr<platform::ViewController> weak = weak_from_this();
        listener_ = std::make_shared<ConnectDelegate>(std::function<void()>(), [weak] {
            if (auto self = std::dynamic_pointer_cast<OVClassFormViewController>(weak.lock()))
                self->onSessionOff();
        });
    }
    if (auto manager = OrviSDKManager::getConnectManager()) manager->addDelegate(listener_);
}

void OVClassFormViewController::viewWillDisappear(bool animated) {
    LoginParentViewController::viewWillDisappear(animated);
    if (listener_)
        if (auto manager = OrviSDKManager::getConnectManager()) manager->removeDelegate(listener_);
}

void OVClassFormViewController::close() {
    dismissViewController(true);
}

void OVClassFormViewController::onSessionOff() {
    platform::NotificationCenter::defaultCenter().post("NotificationOnSessionOff");
}

// ---- Layout -----------------------------------------------------------------------------------

void OVClassFormViewController::creatLayout() {
    auto content = contentView();
    // Hangs a row of fixed height under the view above it. The calls below build one chain, so
    // moving one row carries along the rows beneath it.
    auto row = [&](const std::shared_ptr<platform::View>& v, const std::shared_ptr<platform::View>& above,
                   double gap) {
        v->makeConstraints([&](platform::ConstraintMaker& make) {
            make.top().equalTo(above, platform::LayoutAttribute::Bottom).offset(gap);
            make.left().equalTo(content).offset(10);
            make.right().equalTo(content).offset(-10);
            make.height().equalTo(kRowHeight);
        });
    };
    titleView()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().left().right().equalTo(content);
        make.height().equalTo(isNotchedDevice() ? 88 : 64);
    });
    backBtn()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{44, 44});
        make.bottom().equalTo(titleView());
        make.left().equalTo(titleView()).offset(8);
    });
    titleLB()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.width().equalTo(300);
        if (isEditForm()) make.height().equalTo(21);
        make.centerX().equalTo(titleView());
        // The title is centred on the back button and not on the bar, since the button sits at the
        // bottom of the bar and the bar's height differs by device.
        make.centerY().equalTo(backBtn());
    });
    row(roomNameTF(), titleView(), 16);
    row(teacherSpeak(), roomNameTF(), 10);
    // The list is given no height here, so the rows below follow its bottom edge as assistants are
    // added.
    addTeacherAssistant()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(teacherSpeak(), platform::LayoutAttribute::Bottom).offset(10);
        make.left().equalTo(content).offset(10);
        make.right().equalTo(content).offset(-10);
    });
    row(passTF(), addTeacherAssistant(), 10);
    placeSwitch(*pwdSwitchBtn(), passTF());
    // The password field always keeps the place under its caption. While it is hidden, optimeUI
    // puts the start-time row in that same place, so no gap shows.
    row(passwordTF(), passTF(), 10);
    optimeUI();
    row(lengthOfClass(), openTime(), 10);
    if (paidRows_) {
        row(pay(), lengthOfClass(), 10);
        placeSwitch(*paySwitchBtn(), pay());
        row(payTF(), pay(), 10);
    }
    classTextViewUI();
    placeSwitch(*videoSwitchBtn(), videoBtn());
    topicLB()->makeConstraints([&](platform::ConstraintMaker& make) {
        // The switch is 31 high and centred in a 44 high row, so its bottom lies 6.5 above the
        // row's. The notice therefore sits 6.5 closer in the edit form than in the create form.
        if (isEditForm())
            make.top().equalTo(videoSwitchBtn(), platform::LayoutAttribute::Bottom).offset(10);
        else
            make.top().equalTo(videoBtn(), platform::LayoutAttribute::Bottom).offset(10);
        make.left().equalTo(content).offset(10);
        make.right().equalTo(content).offset(-10);
        make.height().equalTo(17);
    });
    creatBtn()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(topicLB(), platform::LayoutAttribute::Bottom).offset(13);
        make.left().equalTo(content).offset(10);
        make.right().equalTo(content).offset(-10);
        make.height().equalTo(kRowHeight);
        // Closes the chain from the top of the content to its bottom, so the content's height
        // follows from the rows.
        make.bottom().equalTo(content);
    });
    view()->layoutIfNeeded();
}

// Applies passwordTFShow_: shows or hides the password field and hangs the start-time row under it
// or under the caption. The flag must be set before the call.
void OVClassFormViewController::optimeUI() {
    passwordTF()->setHidden(!passwordTFShow_);
    auto content = contentView();
    const auto& above = passwordTFShow_ ? std::static_pointer_cast<platform::View>(passwordTF())
                                        : std::static_pointer_cast<platform::View>(passTF());
    // Remaking drops the earlier constraints. Adding a second top edge to the old one would tie
    // the row to two places at once.
    openTime()->remakeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(above, platform::LayoutAttribute::Bottom).offset(10);
        make.left().equalTo(content).offset(10);
        make.right().equalTo(content).offset(-10);
        make.height().equalTo(kRowHeight);
    });
}

// Places the video row under the last visible row before it: the length row without paid rows, the
// price field while payShow_ is set, otherwise the price caption. Like optimeUI it reads flags
// that must already be up to date.
void OVClassFormViewController::classTextViewUI() {
    auto content = contentView();
    std::shared_ptr<platform::View> above = lengthOfClass();
    if (paidRows_) above = payShow_ ? std::static_pointer_cast<platform::View>(payTF()) : pay();
    videoBtn()->remakeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(above, platform::LayoutAttribute::Bottom).offset(15);
        make.left().equalTo(content).offset(10);
        make.right().equalTo(content).offset(-10);
        make.height().equalTo(kRowHeight);
    });
}

void OVClassFormViewController::placeMoneyLabel() {
    moneyLabel()->remakeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{80, 15});
        make.right().equalTo(paySwitchBtn());
        // The switch ends 6.5 above its row's bottom and the price field starts 10 below that row,
        // so an offset of 33 puts the label's top 16.5 inside the 44 high price field, near its
        // middle.
        make.top().equalTo(paySwitchBtn(), platform::LayoutAttribute::Bottom).offset(33);
    });
}

// ---- Switches ---------------------------------------------------------------------------------

void OVClassFormViewController::showPassword(bool show) {
    auto field = passwordTF();
    if (show) {
        // Made transparent before it is unhidden, so the fade starts from nothing instead of
        // flashing the field at full strength.
        field->setAlpha(0);
        field->setHidden(false);
        platform::animateWithDuration(kFade, [field] { field->setAlpha(1); });
        if (paidRows_) {
            paySwitchBtn()->setOn(false);
            payTF()->setHidden(true);
        }
        moneyLabel()->setHidden(true);
        passwordTFShow_ = true;
        payShow_ = false;
    } else {
        platform::animateWithDuration(kFade, [field] { field->setAlpha(0); });
        moneyLabel()->setHidden(true);
        passwordTFShow_ = false;
        // Turning the password off does not turn the price on; the flag just takes up what the
        // price switch shows.
        payShow_ = paidRows_ && paySwitchBtn()->isOn();
    }
    pwdSwitchBtn()->setOn(show);
    // Both layout methods run after the flags are final, since either switch can move the
    // start-time row and the video row.
    optimeUI();
    classTextViewUI();
    view()->layoutIfNeeded();
}

void OVClassFormViewController::showPay(bool show) {
    // Without paid rows the price views are not in the content, and placing the currency label
    // against them would have no common ancestor.
    if (!paidRows_) return;
    auto field = payTF();
    if (show) {
        field->setAlpha(0);
        field->setHidden(false);
        platform::animateWithDuration(kFade, [field] { field->setAlpha(1); });
        // The password field is not touched directly here. Clearing the flag lets optimeUI below
        // hide it and close up its place.
        passwordTFShow_ = false;
        payShow_ = true;
        pwdSwitchBtn()->setOn(false);
        moneyLabel()->setHidden(false);
        // The label gets its constraints only here, not in creatLayout, so it must be placed
        // whenever it is shown.
        placeMoneyLabel();
    } else {
        platform::animateWithDuration(kFade, [field] { field->setAlpha(0); });
        field->setHidden(true);
        moneyLabel()->setHidden(true);
        payShow_ = false;
    }
    paySwitchBtn()->setOn(show);
    classTextViewUI();
    optimeUI();
    view()->layoutIfNeeded();
}

// ---- Pickers ----------------------------------------------------------------------------------

void OVClassFormViewController::didBtnAction() {
    // Closes the keyboard before the picker comes up. If the price field was being edited, this
    // also ends its editing and so formats its text.
    view()->endEditing(true);
    auto picker = OVDataPickerView::create();
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    picker->setDidSelect([weak](double date) {
        if (auto self = std::dynamic_pointer_cast<OVClassFormViewController>(weak.lock()))
            self->startPicked(date);
    });
    // With no key window the picker is not shown and the press has no effect.
    if (auto window = platform::Window::keyWindow()) picker->showInView(window);
}

void OVClassFormViewController::didAction() {
    view()->endEditing(true);
    auto picker = OVlengthOfClassTimePickerView::create();
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    picker->setDidSelectRow([weak](bool hourWheel, const std::string& item) {
        if (auto self = std::dynamic_pointer_cast<OVClassFormViewController>(weak.lock()))
            self->lengthPicked(hourWheel, item);
    });
    if (auto window = platform::Window::keyWindow()) picker->showInView(window);
}

void OVClassFormViewController::startPicked(double seconds) {
    // Rounds down to whole seconds, also before 1970: -0.5 becomes -1, where a plain cast would
    // give 0. The number is kept because the shown text has no year and cannot be turned back into
    // a date.
    const auto start = static_cast<int64_t>(std::floor(seconds));
    startDate_ = start;
    openTime()->rightField()->setText(startText(start));
}

void OVClassFormViewController::lengthPicked(bool hourWheel, const std::string& item) {
    (hourWheel ? hourStr_ : miniteStr_) = item;
    // The wheels report one at a time and the other half is kept. "02时" and then "30分" shows
    // "02时30分", and minutes alone show "30分". The unlimited hour item hides the minutes but does
    // not clear them, so they return with the next hour picked.
    const std::string unlimited = localizedString("不限时长");
    auto field = lengthOfClass()->rightField();
    if (hourStr_ && miniteStr_)
        field->setText(*hourStr_ == unlimited ? unlimited : *hourStr_ + *miniteStr_);
    else if (hourStr_ || miniteStr_)
        field->setText(hourStr_ ? *hourStr_ : *miniteStr_);
}

// ---- Watchers ---------------------------------------------------------------------------------

void OVClassFormViewController::passwordChanged() {
    auto field = passwordTF();
    // Counts code points, not bytes, so the cut after eight cannot split a multi-byte character.
    // Only the length is held here; which characters are allowed is checked in creatAction.
    auto points = platform::splitCodePoints(field->text());
    if (points.size() <= 8) return;
    std::string cut;
    for (size_t i = 0; i < 8; ++i) cut += points[i];
    field->setText(cut);
    const char* text = "请输入1-8位字母或数字";
    PushVC::showTextHUDInWindow(isEditForm() ? localizedString(text) : std::string(text));
}

void OVClassFormViewController::priceChanged() {
    auto field = payTF();
    // The limit is compared in whole yuan, 5000000 / 100 = 50000. Typing 60000 puts 50000 in the
    // field at once.
    if (orvi::integerValueOfText(field->text()) >= kMaxPriceHundredths / 100) field->setText("50000");
}

bool OVClassFormViewController::textFieldShouldBeginEditing(platform::TextField& field) {
    // Compares addresses, since the form is delegate of several fields. Refusing the two picker
    // fields also keeps the keyboard from opening for them.
    return &field != openTime()->rightField().get() && &field != lengthOfClass()->rightField().get();
}

void OVClassFormViewController::textFieldDidEndEditing(platform::TextField& field) {
    // Tests the member and not payTF(), so the comparison does not build a price field that was
    // never needed.
    if (!payTF_ || &field != payTF_.get()) return;
    std::string text = field.text();
    // Only the exact text "0" is raised to the smallest price. "0.0" becomes "0.00" below, which
    // creatAction refuses while the price switch is on.
    if (text == "0") text = "0.01";
    if (text.empty()) text = "0.00";
    // A text that is no price stays as typed, for the checks to name it.
    if (auto hundredths = parsePriceHundredths(text)) text = priceText(*hundredths);
    field.setText(text);
}

// ---- Checks and request -----------------------------------------------------------------------

void OVClassFormViewController::fail(const std::string& text, const std::shared_ptr<platform::View>& focus) {
    PushVC::showTextHUD(*this, localizedString(text));
    if (focus) focus->becomeFirstResponder();
}

void OVClassFormViewController::creatAction() {
    const std::string title = roomNameTF()->rightField()->text();
    if (title.empty()) return fail(emptyTitleText(), roomNameTF()->rightField());
    if (OVCommonTools::stringContainsEmoji(title))
        return fail("请输入正确的课堂名称", roomNameTF()->rightField());
    // The password counts only while its switch is on, so text left in the hidden field does not
    // block the form. The price check below works the same way.
    if (pwdSwitchBtn()->isOn() && !OVCommonTools::IsNumberEG8String(passwordTF()->text()))
        return fail("请输入1-8位数字或字母", passwordTF());
    if (paidRows_ && paySwitchBtn()->isOn()) {
        const std::string price = payTF()->text();
        if (price.empty()) return fail(badPriceText(), payTF());
        auto hundredths = parsePriceHundredths(price);
        // Tells two cases apart: "0.00" reads as 0 and gets the form's own price text, while
        // "1.234" or "50000.01" does not read at all and gets the message on the next line.
        if (hundredths && *hundredths < 1) return fail(badPriceText(), payTF());
        if (!hundredths) return fail("请输入有效金额", payTF());
    }
    if (openTime()->rightField()->text().empty()) return fail("开课时间", nullptr);
    // Empty assistant rows are skipped here and left out by assistantList(), so an unused row
    // neither blocks the press nor reaches the request.
    for (const auto& assistant : addTeacherAssistant()->textViewList()) {
        const std::string number = assistant->text();
        if (!number.empty() && !OVCommonTools::isValidateMobile(number))
            return fail("请输入正确的手机号", assistant);
    }

    if (!idsReadable()) {
        platform::logWarn(kClassFormTag, "the class's id is no whole number; nothing sent");
        return fail("课程不存在", nullptr);
    }
    hud_ = platform::ProgressHUD::showHUDAddedTo(view(), true);
    // The button stays off while the request runs, so a second press cannot send the class twice.
    // The outcome callback turns it on again.
    creatBtn()->setEnabled(false);
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    OVBasePost::postWithParametersHasDeviceAndToken(
        creatInfo(), requestUrl(),
        [weak](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
            if (auto self = std::dynamic_pointer_cast<OVClassFormViewController>(weak.lock()))
                self->handleReply(reply);
        },
        [weak](OVBasePost::Outcome outcome) {
            // Cleans up for whatever outcome is reported, apart from what the reply says. The HUD
            // is held weakly and may already be gone. Of the outcomes, only an unreadable reply
            // gets a message here.
            auto self = std::dynamic_pointer_cast<OVClassFormViewController>(weak.lock());
            if (!self) return;
            if (auto hud = self->hud_.lock()) hud->hideAnimated(false);
            self->creatBtn()->setEnabled(true);
            if (outcome == OVBasePost::Outcome::Unreadable) {
                platform::logWarn(kClassFormTag, "the class reply is not JSON; the form stays");
                PushVC::showTextHUDInWindow(localizedString("网络异常"));
            }
        });
}

void OVClassFormViewController::handleReply(const std::optional<platform::Json>& reply) {
    // Nothing: a failed or refused request, whose text the request layer showed.
    if (!reply) return;
    const platform::Json* code =
        reply->is_object() && reply->contains("errorcode") ? &(*reply)["errorcode"] : nullptr;
    // The code may come as an integer or as a non-empty string. A missing code, null, a fraction
    // or a reply that is no object counts as unreadable.
    const bool readable =
        code && (code->is_number_integer() || (code->is_string() && !code->get<std::string>().empty()));
    if (!readable) {
        platform::logWarn(kClassFormTag, "the class reply cannot be read; the form stays");
        PushVC::showTextHUDInWindow(localizedString("网络异常"));
        return;
    }
    // A string code must be exactly "0" in addition to its numeric value, so text such as "00" is
    // not taken for success whatever number it converts to.
    if (orvi::integerValue(*code) != 0 || (code->is_string() && code->get<std::string>() != "0")) {
        // Refusals the request layer passes on (2, 200002) are no success (D12).
        const std::string message = orvi::errormsgOf(*reply);
        PushVC::showTextHUDInWindow(message.empty() ? localizedString("网络异常") : message);
        return;
    }
    // Shown in the window and not in the form's view, because the form is dismissed right after.
    PushVC::showTextHUDInWindow(localizedString(successText()));
    // The notification goes out from the dismissal's completion, so its observers run when the
    // form is already off the screen.
    dismissViewController(false, [] { platform::NotificationCenter::defaultCenter().post("roomRefesh"); });
}

// ---- Request parts ----------------------------------------------------------------------------

int64_t OVClassFormViewController::encryption() const {
    // Reads the members and not the accessors, because a const method cannot build views; a switch
    // not yet made counts as off. The password is asked first and would win if both switches were
    // on.
    if (pwdSwitchBtn_ && pwdSwitchBtn_->isOn()) return 1;
    if (paidRows_ && paySwitchBtn_ && paySwitchBtn_->isOn()) return 4;
    return 0;
}

int64_t OVClassFormViewController::pickedLength() const {
    // The unlimited item overrides minutes still kept from an earlier pick. Otherwise "02时" and
    // "30分" give 7200 + 1800 = 9000, and a half not picked adds 0.
    if (hourStr_ && *hourStr_ == localizedString("不限时长")) return 0;
    return itemNumber(hourStr_) * 3600 + itemNumber(miniteStr_) * 60;
}

platform::Json OVClassFormViewController::assistantList() const {
    platform::Json list = platform::Json::array();
    // Keeps the order of the rows and does not remove duplicates. The result is an empty array,
    // not null, when nothing is entered.
    if (addTeacherAssistant_)
        for (const auto& row : addTeacherAssistant_->textViewList())
            if (!row->text().empty()) list.push_back(row->text());
    return list;
}

std::string OVClassFormViewController::passwordValue() const {
    // Empty while the switch is off, even if the hidden field still holds text from before.
    return pwdSwitchBtn_ && pwdSwitchBtn_->isOn() && passwordTF_ ? passwordTF_->text() : std::string();
}

int64_t OVClassFormViewController::priceHundredths() const {
    if (!payTF_) return 0;
    // Does not look at the price switch: the field keeps its text after switching off, so a caller
    // that needs to know whether the class is paid has to ask encryption().
    return parsePriceHundredths(payTF_->text()).value_or(0);
}

std::string OVClassFormViewController::speakerPhone() const {
    auto session = RootClass::rootEntity();
    // With no session, no user or no stored number the result is an empty string, so callers have
    // no error to handle but must expect an empty value.
    if (!session || !session->user) return {};
    return session->user->phoneNum.value_or("");
}
