/*
 * Builds the feedback form and sends what the user typed to the server. The views are created on
 * first use by their getters, put on the page and constrained in viewDidLoad, after which the text
 * and field delegates and the button's action drive everything. A text change is cut and counted,
 * editing the contact field shifts the page, and submitting posts the form and ends in an alert
 * that leads back. While the form is on screen it is also registered with the connect manager,
 * whose session-off call it passes on as a notification. Callbacks that may outlive the form hold
 * it weakly.
 */
#include "app/profile/OVFeedbackViewController.h"

#include "app/common/PageRoot.h"
#include "app/common/ScreenNavigation.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/ModelMapping.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/device/Device.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextRange.h"
#include "sdk/OrviSDKManager.h"
#include "ui/extensions/UITextView+OrVi_Placeholder.h"
#include "ui/popups/OVAlertOneBtn.h"

#include <fmt/format.h>

namespace {
constexpr const char* kFeedbackTag = "profile";

// Decides two things below: the submit button gets a fixed width on a pad, and the page stays
// still there when the contact field is edited.
bool isPad() {
    return platform::Device::current().idiom() == platform::DeviceIdiom::Pad;
}
}  // namespace

void OVFeedbackViewController::loadView() {
    orvi::common::loadPageRootView(*this);
}

std::shared_ptr<platform::View> OVFeedbackViewController::page() {
    return orvi::common::pageOf(*this);
}

void OVFeedbackViewController::viewDidLoad() {
    setTitle(platform::localizedString("意见反馈"));
    view()->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    page()->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    // The bar item, the tap recognizer and the button are all kept alive by this controller's own
    // objects. A strong pointer in their blocks would form a cycle and the form would not be
    // released.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    navigationItem().setLeftBarButtonItem(platform::backBarButtonItem([weak] {
        if (auto self = std::dynamic_pointer_cast<OVFeedbackViewController>(weak.lock())) self->back();
    }));

    auto p = page();
    // The views must be on the page before the constraints below, which tie them to the page and
    // to each other. The two counter labels come after the text box because they lie over its
    // bottom corner.
    for (const std::shared_ptr<platform::View>& v : std::initializer_list<std::shared_ptr<platform::View>>{
             messageView(), QQField(), submitBtn(), rightLabel(), leftLabel()})
        p->addSubview(v);
    p->addGestureRecognizer(platform::TapGestureRecognizer::create([weak](platform::GestureRecognizer&) {
        if (auto self = std::dynamic_pointer_cast<OVFeedbackViewController>(weak.lock()))
            self->touchesBegan();
    }));

    // The vertical chain starts here: the box spans 20 to 215 on the page, the contact field 230
    // to 274, and the button 314 to 358. Changing one height or offset moves what hangs below it.
    messageView()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(p).offset(20);
        make.height().equalTo(195);
        make.leading().equalTo(p).offset(10);
        make.trailing().equalTo(p).offset(-10);
    });
    rightLabel()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.right().equalTo(messageView()).offset(-10);
        make.bottom().equalTo(messageView()).offset(-7);
        make.size().equalTo(platform::Size{30, 17});
    });
    // The label ends where the "/500" label begins. As this one is right-aligned and the other
    // left-aligned, a count of 12 reads as "12/500" without a gap.
    leftLabel()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.right().equalTo(rightLabel(), platform::LayoutAttribute::Left);
        make.bottom().equalTo(messageView()).offset(-7);
        make.size().equalTo(platform::Size{30, 17});
    });
    QQField()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(messageView(), platform::LayoutAttribute::Bottom).offset(15);
        make.height().equalTo(44);
        make.leading().equalTo(p).offset(10);
        make.trailing().equalTo(p).offset(-10);
    });
    submitBtn()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.height().equalTo(QQField());
        make.centerX().equalTo(QQField());
        make.top().equalTo(QQField(), platform::LayoutAttribute::Bottom).offset(40);
        // On a pad the button is 375 wide and placed by its centre alone. Elsewhere both edges are
        // pinned with the same insets as the contact field, which agrees with the shared centre.
        if (isPad()) {
            make.width().equalTo(375);
        } else {
            make.leading().equalTo(p).offset(10);
            make.trailing().equalTo(p).offset(-10);
        }
    });
}

const std::shared_ptr<platform::TextView>& OVFeedbackViewController::messageView() {
    if (!messageView_) {
        messageView_ = platform::TextView::create();
        messageView_->setIdentifier("messageView");
        messageView_->setBackgroundColor(platform::Color::white());
        messageView_->layer().cornerRadius = 3;
        // The text stays clear of the counter in the box's bottom corner (7 above the bottom, 17 high).
        messageView_->setTextContainerInset({8, 0, 7 + 17 + 7, 0});
        // The delegate call textViewDidChange leads to TextFieldDidChange, so the limit and the
        // counter depend on this line.
        messageView_->setDelegate(this);
        OrVi_Placeholder::setPlaceholder(
            *messageView_, platform::localizedString("请输入您遇到的问题或建议，您的建议是我们前进的动力"),
            platform::Color::lightGray());
    }
    return messageView_;
}

const std::shared_ptr<OVTextFieldImage>& OVFeedbackViewController::QQField() {
    if (!QQField_) {
        QQField_ = OVTextFieldImage::create({}, std::nullopt,
                                            platform::localizedString("请留下QQ或手机号，方便联系您非必填"),
                                            Extend::colorWithHexString("999999"));
        QQField_->setIdentifier("QQField");
        QQField_->setFieldImageStyle(0);
        QQField_->setKeyboardType(platform::KeyboardType::NumberPad);
        QQField_->setFont(platform::Font::systemFont(14));
        // Makes this controller the one asked before editing begins and told when it ends, which
        // is what moves the page up and back.
        QQField_->setDelegate(this);
    }
    return QQField_;
}

const std::shared_ptr<OVRedButton>& OVFeedbackViewController::submitBtn() {
    if (!submitBtn_) {
        std::weak_ptr<platform::ViewController> weak = weak_from_this();
        submitBtn_ = OVRedButton::initWithTarget([weak](platform::Control&) {
            if (auto self = std::dynamic_pointer_cast<OVFeedbackViewController>(weak.lock()))
                self->submitBtnAction();
        });
        submitBtn_->setIdentifier("submit");
        submitBtn_->setTitle(platform::localizedString("提交"));
        submitBtn_->setTitleColor(platform::Color::white());
        submitBtn_->titleLabel()->setFont(platform::Font::systemFont(16));
    }
    return submitBtn_;
}

const std::shared_ptr<platform::Label>& OVFeedbackViewController::leftLabel() {
    if (!leftLabel_) {
        leftLabel_ = platform::Label::create();
        leftLabel_->setTextColor(Extend::colorWithHexString("#CD3131"));
        leftLabel_->setFont(platform::Font::systemFont(12));
        leftLabel_->setTextAlignment(platform::TextAlignment::Right);
        leftLabel_->setText("1");
    }
    return leftLabel_;
}

const std::shared_ptr<platform::Label>& OVFeedbackViewController::rightLabel() {
    if (!rightLabel_) {
        rightLabel_ = platform::Label::create();
        // This number is plain text. A change of kMaxLength must be repeated here and in the
        // message that TextFieldDidChange shows.
        rightLabel_->setText("/500");
        rightLabel_->setTextColor(platform::Color::lightGray());
        rightLabel_->setFont(platform::Font::systemFont(12));
        rightLabel_->setTextAlignment(platform::TextAlignment::Left);
    }
    return rightLabel_;
}

void OVFeedbackViewController::back() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void OVFeedbackViewController::showMB(const std::string& text) {
    PushVC::showMBProgressHUD(*this, text);
}

// Runs after a change of the feedback text. The limit counts UTF-16 units while the string holds
// UTF-8 bytes, so the limit is turned into a byte offset before the cut. 500 Chinese characters
// take 1500 bytes, and resizing to 500 bytes would leave about 166 of them.
void OVFeedbackViewController::TextFieldDidChange() {
    std::string text = messageView()->text();
    if (platform::utf16Length(text) > kMaxLength) {
        // Cut on a character boundary: a pair of surrogates is never split.
        text.resize(platform::utf8Offset(text, kMaxLength));
        // The text is written back only when it was too long. Should that report another change,
        // the second pass finds at most 500 units and does not cut again.
        messageView()->setText(text);
        showMB(platform::localizedString("最多输入500个字"));
    }
    if (!text.empty()) leftLabel()->setText(fmt::format("{}", platform::utf16Length(text)));
}

void OVFeedbackViewController::touchesBegan() {
    // Asks for the view only if it is loaded, so ending the editing does not cause a view to be
    // built.
    if (auto& v = viewIfLoaded()) v->endEditing(true);
}

// The form moves up for the contact field only as far as the keyboard would cover it, and comes
// back to where the page rests below the bar. (Moving it to a fixed y of -50 and back to 64 or 84
// made it jump by about 135 points and left the feedback text under the navigation bar.)
bool OVFeedbackViewController::textFieldShouldBeginEditing(platform::TextField& field) {
    // The delegate is asked per field, and the move is meant for the contact field alone. The
    // member is compared directly, so no field is created for the test.
    if (!isPad() && &field == QQField_.get()) {
        const double rest = orvi::common::topCoveredByBar(*this);
        auto& root = view();
        const platform::Rect keyboard =
            root->convertRectFrom(platform::Keyboard::shared().frameAt(true), nullptr);
        // Measured from the resting place, not from where the page is now, so a repeated call does
        // not add up. With a rest of 64 and a field bottom of 274, the sum with the gap is 348; a
        // keyboard top at 300 gives a lift of 48 and the page goes to y 16, while a keyboard top
        // at 400 gives a lift of 0.
        const double fieldBottom = rest + QQField_->frame().maxY() + kKeyboardGap;
        const double lift = std::max(0.0, fieldBottom - keyboard.minY());
        auto p = page();
        const platform::Size size = p->frame().size;
        platform::animateWithDuration(0.3, [&] { p->setFrame({0, rest - lift, size.width, size.height}); });
    }
    return true;
}

// Undoes the lift by putting the page back at its resting y and keeping its size. A pad returns at
// once, since its page was not moved.
void OVFeedbackViewController::textFieldDidEndEditing(platform::TextField&) {
    if (isPad()) return;
    const double rest = orvi::common::topCoveredByBar(*this);
    auto p = page();
    const platform::Size size = p->frame().size;
    platform::animateWithDuration(0.3, [&] { p->setFrame({0, rest, size.width, size.height}); });
}

// Requires some feedback text, whereas the contact may be left empty. Without a session, or with
// one that lacks a device or token, those two values are sent as empty strings.
void OVFeedbackViewController::submitBtnAction() {
    const std::string content = messageView()->text();
    if (content.empty()) {
        showMB(platform::localizedString("请输入您要反馈的意见"));
        return;
    }
    auto session = RootClass::rootEntity();
    platform::Json body = {{"content", content},
                           {"contact", QQField()->text()},
                           {"user_device", session ? session->device.value_or("") : std::string()},
                           {"user_token", session ? session->token.value_or("") : std::string()}};
    // The reply can arrive after the user has left, so the request must not keep the form alive.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    OVBasePost::postWithParameters(
        body, OVOutdoorApiManager::shareInstance().feedbackURL(),
        [weak](std::optional<platform::Json> reply, std::optional<platform::NetError> error) {
            const bool accepted = orvi::isAccepted(reply);
            if (!accepted) {
                // Logs the most specific cause at hand: the network error if there is one,
                // otherwise the reply itself, otherwise the word "refused".
                platform::logWarn(kFeedbackTag, "feedback not sent: {}",
                                  error   ? error->description
                                  : reply ? reply->dump()
                                          : std::string("refused"));
                return;
            }
            auto window = orvi::common::applicationWindow();
            // The alert is shown in the window rather than in the form, so without the expiry test
            // it could appear over whatever screen came next.
            if (!window || weak.expired()) return;
            OVAlertOneBtn::initAlertView(
                platform::localizedString("提交成功"), platform::localizedString("确定"),
                [weak] {
                    if (auto self = std::dynamic_pointer_cast<OVFeedbackViewController>(weak.lock()))
                        self->back();
                })
                ->showInView(window);
        });
}

// The pointer shares ownership with the one that already holds this controller, so it has to be
// owned by a shared_ptr when this is called. Adding and removing both go through here and
// therefore name the same object.
std::shared_ptr<orvi::ManagerListener> OVFeedbackViewController::asListener() {
    return std::dynamic_pointer_cast<ConnectDelegate>(shared_from_this());
}

// Registration is paired with viewWillDisappear, so the form listens just while it is on screen. A
// missing manager is skipped in both places.
void OVFeedbackViewController::viewWillAppear(bool animated) {
    OVBaseViewController::viewWillAppear(animated);
    if (auto manager = OrviSDKManager::getConnectManager()) manager->addDelegate(asListener());
}

void OVFeedbackViewController::viewWillDisappear(bool animated) {
    OVBaseViewController::viewWillDisappear(animated);
    if (auto manager = OrviSDKManager::getConnectManager()) manager->removeDelegate(asListener());
}

// Takes no step of its own in the form; whoever observes the notification decides what follows.
void OVFeedbackViewController::onSessionOff() {
    platform::NotificationCenter::defaultCenter().post("NotificationOnSessionOff");
}
