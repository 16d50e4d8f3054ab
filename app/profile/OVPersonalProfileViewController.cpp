/*
 * Lets the user edit the stored introduction text and sends it to the service. profileView()
 * creates the text view and fills it from the saved session, textViewDidChange trims what is
 * typed, and savePerson sends the result and leaves the screen once the change is accepted. The
 * screen joins the connection manager's delegates in viewWillAppear and leaves them in
 * viewWillDisappear, so those two calls have to stay paired.
 */
#include "app/profile/OVPersonalProfileViewController.h"

#include "app/common/PageRoot.h"
#include "app/common/UIViewController+navBackgroundImage.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/records/OVUserExtendsModel.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/NotificationCenter.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TextRange.h"
#include "sdk/OrviSDKManager.h"
#include "ui/extensions/UITextView+OrVi_Placeholder.h"

void OVPersonalProfileViewController::loadView() {
    orvi::common::loadPageRootView(*this);
}

void OVPersonalProfileViewController::viewDidLoad() {
    auto page = orvi::common::setUpGreyPage(*this, platform::localizedString("个人简介"));
    PushVC::addBarBtnName(*this, platform::localizedString("保存"), {0, 0, 44, 44},
                          Extend::colorWithHexString("cd3131"), std::nullopt, false, false,
                          [](platform::ViewController& vc) {
                              // The bar button hands over a plain ViewController, so the cast
                              // finds this class again before saving.
                              if (auto* self = dynamic_cast<OVPersonalProfileViewController*>(&vc))
                                  self->savePerson();
                          });
    page->addSubview(profileView());
    profileView()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(page).offset(16);
        make.left().equalTo(page).offset(10);
        make.right().equalTo(page).offset(-10);
        make.height().equalTo(100);
    });
    // The page holds the recogniser and the controller holds the page, so the closure keeps only a
    // weak pointer; a strong one would form a cycle.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    page->addGestureRecognizer(platform::TapGestureRecognizer::create([weak](platform::GestureRecognizer&) {
        if (auto self = std::static_pointer_cast<OVPersonalProfileViewController>(weak.lock()))
            self->closeKeyboard();
    }));
}

const std::shared_ptr<platform::TextView>& OVPersonalProfileViewController::profileView() {
    if (!profileView_) {
        profileView_ = platform::TextView::create();
        profileView_->setIdentifier("profileView");
        profileView_->setBackgroundColor(platform::Color::white());
        profileView_->setFont(platform::Font::systemFont(15));
        profileView_->setTextColor(Extend::colorWithHexString("999999"));
        OrVi_Placeholder::setPlaceholder(*profileView_, platform::localizedString("最多输入30个字"),
                                         platform::Color::lightGray());
        profileView_->setDelegate(this);
        auto session = RootClass::rootEntity();
        // Session, user, record and introduction may each be absent, and each gap ends in an empty
        // text. The session is read once, when the view is created, so a later change to it does
        // not show here.
        auto record = OVUserExtendsModel::fromUserExtends(
            session && session->user ? session->user->user_extends : std::nullopt);
        profileView_->setText(record ? record->user_intro.value_or("") : std::string());
    }
    return profileView_;
}

void OVPersonalProfileViewController::textViewDidChange(platform::TextView& textView) {
    std::string text = textView.text();
    // The limit counts UTF-16 units while the string holds UTF-8 bytes, so it is converted before
    // cutting: 31 Chinese characters of three bytes each are 31 units and 93 bytes, and the cut
    // falls at byte 90. With 29 of them and an emoji of two units the count is also 31, and the
    // emoji goes as a whole.
    if (platform::utf16Length(text) <= kMaxLength) return;
    // Cut on a character boundary: a pair of surrogates is never split.
    text.resize(platform::utf8Offset(text, kMaxLength));
    textView.setText(text);
}

void OVPersonalProfileViewController::closeKeyboard() {
    view()->endEditing(true);
}

void OVPersonalProfileViewController::savePerson() {
    const std::string text = profileView()->text();
    if (text.empty()) {
        PushVC::showMBProgressHUD(*this, platform::localizedString("请输入内容"));
        return;
    }
    // The reply closure shares ownership of the screen, so *self is still valid when the answer
    // arrives, even if the user has already left.
    auto self = std::static_pointer_cast<OVPersonalProfileViewController>(shared_from_this());
    RootClass::rootEntity()
        .value_or(RootClass{})
        .modifyInfo(RootClass::kIntroduction, text,
                    [self](std::optional<platform::Json> reply, std::optional<platform::NetError> error) {
                        // A refusal arrives as (nothing, nothing): it is no change (D12).
                        if (error || !reply) return;
                        // Shown in the window because the pop below removes this screen, and a
                        // message placed on it would go too.
                        PushVC::showMBProgressHUDInWindow(platform::localizedString("修改成功"));
                        platform::NotificationCenter::defaultCenter().post("MineControllerRefresh");
                        PushVC::backLastView(*self);
                    });
}

// A pushed screen joins its navigation controller only after viewWillAppear: the bar is reset
// again once the screen shows, or it kept the mine tab's look (a bold black title).
void OVPersonalProfileViewController::viewDidAppear(bool animated) {
    platform::ViewController::viewDidAppear(animated);
    navBackgroundImage::resetNavColor(*this);
}

void OVPersonalProfileViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    navBackgroundImage::resetNavColor(*this);
    // ConnectDelegate is a separate base of this class, so the shared pointer needs a dynamic
    // cast; the result shares ownership with the controller itself.
    if (auto manager = OrviSDKManager::getConnectManager())
        manager->addDelegate(std::dynamic_pointer_cast<ConnectDelegate>(shared_from_this()));
}

void OVPersonalProfileViewController::viewWillDisappear(bool animated) {
    platform::ViewController::viewWillDisappear(animated);
    // A screen that goes takes its keyboard with it.
    if (auto& v = viewIfLoaded()) v->endEditing(true);
    if (auto manager = OrviSDKManager::getConnectManager())
        manager->removeDelegate(std::dynamic_pointer_cast<ConnectDelegate>(shared_from_this()));
}

void OVPersonalProfileViewController::onSessionOff() {
    platform::NotificationCenter::defaultCenter().post("NotificationOnSessionOff");
}
