/*
 * Edits the stored nickname in one text field and writes it when the bar's button is tapped.
 * nickName() creates the field on first use and fills it from the session; viewDidLoad lays it
 * out, and save reads the same field, checks the text and hands it to modifyInfo. A failed check
 * puts the cursor back in the field, while an accepted write closes the screen. The screen is a
 * delegate of the connect manager from viewWillAppear to viewWillDisappear, so the add and the
 * remove must stay paired.
 */
#include "app/profile/OVChangeNicknameViewController.h"

#include "app/common/AccountFormSupport.h"
#include "app/common/UIViewController+navBackgroundImage.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/OVCommonTools.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/NotificationCenter.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "sdk/OrviSDKManager.h"

namespace form = orvi::accountform;

namespace {
// No session, no user and no nickname all give an empty text, which nickName() takes as having
// nothing to offer as a placeholder.
std::string storedNickname() {
    auto session = RootClass::rootEntity();
    return session && session->user ? session->user->userNickname.value_or("") : std::string();
}
}  // namespace

void OVChangeNicknameViewController::loadView() {
    form::loadBarAwareView(*this);
}

void OVChangeNicknameViewController::viewDidLoad() {
    LoginParentViewController::viewDidLoad();
    form::setUpPushedForm(*this, platform::localizedString("修改昵称"));
    PushVC::addBarBtnName(*this, platform::localizedString("确定"), {0, 0, 44, 44},
                          Extend::colorWithHexString("cd3131"), std::nullopt, false, false,
                          [](platform::ViewController& vc) {
                              // The bar helper passes the controller as its base type, hence the
                              // cast. The lambda captures nothing, so it does not keep the screen
                              // alive.
                              if (auto* self = dynamic_cast<OVChangeNicknameViewController*>(&vc))
                                  self->save();
                          });
    auto content = contentView();
    content->addSubview(nickName());
    nickName()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(content).offset(16);
        make.height().equalTo(44);
        make.leading().equalTo(content).offset(10);
        make.trailing().equalTo(content).offset(-10);
    });
    // Ties the box's bottom to the field, which gives the box its height: 16 above the field plus
    // the field's 44 makes 60.
    content->makeConstraints([&](platform::ConstraintMaker& make) { make.bottom().equalTo(*nickName()); });
}

const std::shared_ptr<OVTextFieldImage>& OVChangeNicknameViewController::nickName() {
    if (!nickName_) {
        const std::string current = storedNickname();
        // The current name is passed as the placeholder as well as the text, so it stays readable
        // after the field is cleared; an empty name becomes no placeholder at all.
        nickName_ = OVTextFieldImage::create(
            {}, std::nullopt, current.empty() ? std::nullopt : std::optional<std::string>(current),
            Extend::colorWithHexString("999999"));
        nickName_->setIdentifier("nickName");
        nickName_->setFieldImageStyle(0);
        nickName_->setText(current);
        // The clear button, shown while editing.
        auto clear = platform::Button::create(platform::ButtonType::Custom, {0, 0, 30, 30});
        clear->setImage(platform::Image::named("btn_delete"));
        clear->setIdentifier("clearNickName");
        // Weak, because the field owns the button as its right view and the button owns the
        // closure; a strong pointer would close that ring and leak the field.
        std::weak_ptr<platform::TextField> field = nickName_;
        clear->addAction(
            [field](platform::Control&) {
                if (auto f = field.lock()) f->setText("");
            },
            platform::ControlEventTouchUpInside);
        nickName_->setRightView(clear);
        nickName_->setRightViewMode(platform::TextFieldViewMode::WhileEditing);
    }
    return nickName_;
}

void OVChangeNicknameViewController::save() {
    const std::string text = nickName()->text();
    // An empty entry is tested first and gets its own message, so the pattern check only sees text
    // with something in it.
    if (text.empty() || !OVCommonTools::isValidateUserName(text)) {
        PushVC::showMBProgressHUD(
            *this, platform::localizedString(text.empty() ? "请输入昵称" : "昵称1-18位中文字母数字下划线"));
        nickName()->becomeFirstResponder();
        return;
    }
    // The closure below holds the screen strongly, so it is still there when the write is
    // answered.
    auto self = std::static_pointer_cast<OVChangeNicknameViewController>(shared_from_this());
    RootClass::rootEntity()
        .value_or(RootClass{})
        .modifyInfo(RootClass::kNickname, text,
                    [self](std::optional<platform::Json> reply, std::optional<platform::NetError> error) {
                        // A refusal arrives as (nothing, nothing): it is no change (D12).
                        if (error || !reply) return;
                        self->view()->endEditing(true);
                        // Shown in the window because the screen is popped two steps later, and a
                        // message in its own view would go with it.
                        PushVC::showMBProgressHUDInWindow(platform::localizedString("昵称修改成功了"));
                        platform::NotificationCenter::defaultCenter().post("MineControllerRefresh");
                        PushVC::backLastView(*self);
                    });
}

// A pushed screen joins its navigation controller only after viewWillAppear: the bar is reset
// again once the screen shows, or it kept the mine tab's look (a bold black title).
void OVChangeNicknameViewController::viewDidAppear(bool animated) {
    LoginParentViewController::viewDidAppear(animated);
    navBackgroundImage::resetNavColor(*this);
}

void OVChangeNicknameViewController::viewWillAppear(bool animated) {
    LoginParentViewController::viewWillAppear(animated);
    navBackgroundImage::resetNavColor(*this);
    // ConnectDelegate is a second base beside the view controller, so getting from one to the
    // other takes a dynamic cast. The result shares ownership with the screen and names the same
    // object that viewWillDisappear removes.
    if (auto manager = OrviSDKManager::getConnectManager())
        manager->addDelegate(std::dynamic_pointer_cast<ConnectDelegate>(shared_from_this()));
}

void OVChangeNicknameViewController::viewWillDisappear(bool animated) {
    LoginParentViewController::viewWillDisappear(animated);
    // A screen that goes takes its keyboard with it.
    if (auto& v = viewIfLoaded()) v->endEditing(true);
    // Undoes the registration made in viewWillAppear. The manager is asked for again and may be
    // null at either moment.
    if (auto manager = OrviSDKManager::getConnectManager())
        manager->removeDelegate(std::dynamic_pointer_cast<ConnectDelegate>(shared_from_this()));
}

// The screen does not act on the lost session itself; it passes the event on as a notification for
// observers to handle.
void OVChangeNicknameViewController::onSessionOff() {
    platform::NotificationCenter::defaultCenter().post("NotificationOnSessionOff");
}
