/*
 * Shows the stored avatar and replaces it through a chain of asynchronous steps: the button opens
 * the picker, didPick uploads the photo, avatarAddress checks the reply and modifyInfo writes the
 * address. Each step starts in the callback of the one before, and a failure ends the chain with
 * the old picture still on screen. loadView must run before viewDidLoad, since it finds or makes
 * the two views that viewDidLoad styles and lays out.
 */
#include "app/profile/OVChangeHeadImageViewController.h"

#include "app/common/PageRoot.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/device/Device.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ProgressHUD.h"

#include <algorithm>
#include <cctype>

namespace {
constexpr const char* kAvatarTag = "profile";
}

void OVChangeHeadImageViewController::loadView() {
    auto root = orvi::common::loadPageRootView(*this);
    auto page = root->page();
    auto objects = platform::Nib::loadNamed(kNibName, platform::Bundle::mainBundle());
    std::shared_ptr<platform::View> content = objects.empty() ? nullptr : objects.front();
    if (!content) {
        platform::logError(kAvatarTag, "the avatar screen's nib cannot be read; plain views instead");
        // With this bare view the outlet lookups below find nothing, so the picture and the button
        // are created in code.
        content = platform::View::create();
    }
    page->addSubview(content);
    content->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(page); });
    auto head = platform::Nib::outlet<platform::ImageView>(*content, "headImage");
    auto button = platform::Nib::outlet<platform::Button>(*content, "changBtn");
    // A nib that lacks an outlet still gives a working screen.
    if (!head) content->addSubview(head = platform::ImageView::create());
    if (!button) content->addSubview(button = platform::Button::create());
    // The members are weak, so the view tree must own both views by now; a created view that was
    // not added to the content would be gone when loadView returns.
    headImage_ = head;
    changBtn_ = button;
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    button->addAction(
        [weak](platform::Control&) {
            if (auto self = std::static_pointer_cast<OVChangeHeadImageViewController>(weak.lock()))
                self->changBtnAction();
        },
        platform::ControlEventTouchUpInside);
}

void OVChangeHeadImageViewController::viewDidLoad() {
    auto page = orvi::common::setUpGreyPage(*this, "修改头像");
    const auto black = Extend::colorWithHexString("111111");
    view()->setBackgroundColor(black);
    page->setBackgroundColor(black);

    auto button = changBtn();
    // The same red as the border, cd3131 being 205, 49, 49, at a tenth of its opacity.
    button->setBackgroundColor(platform::Color::rgb255(205, 49, 49, 0.1));
    button->layer().borderWidth = 1;
    button->layer().borderColor = Extend::colorWithHexString("cd3131");
    button->layer().cornerRadius = 5;
    button->setClipsToBounds(true);

    auto head = headImage();
    auto session = RootClass::rootEntity();
    // A missing session, user or avatar all end as an empty address, so one call covers them
    // together with the normal case.
    platform::WebCache::setImageWithURL(
        *head, session && session->user ? session->user->userAvatar.value_or("") : "",
        platform::Image::named("默认头像-个人中心"));
    const bool pad = platform::Device::current().idiom() == platform::DeviceIdiom::Pad;
    head->makeConstraints([&](platform::ConstraintMaker& make) {
        make.centerX().equalTo(page);
        if (pad) {
            make.centerY().equalTo(page);
            make.size().equalTo(platform::Size{375, 375});
        } else {
            make.top().equalTo(page).offset(59);
            make.width().equalTo(page);
            // The height follows the page's width, not its height, which keeps the picture square
            // at any page size.
            make.height().equalTo(page, platform::LayoutAttribute::Width);
        }
    });
    button->makeConstraints([&](platform::ConstraintMaker& make) {
        make.centerX().equalTo(page);
        // Hangs on the picture, so it suits both layouts: on a phone page 375 wide the picture
        // ends at 59 + 375 = 434 and the button starts at 474.
        make.top().equalTo(*head, platform::LayoutAttribute::Bottom).offset(40);
        make.size().equalTo(platform::Size{300, 44});
    });
}

void OVChangeHeadImageViewController::changBtnAction() {
    auto picker = platform::PhotoPickerController::create(1, 4, {});
    picker->allowPickingVideo = false;
    picker->allowCrop = true;
    // The picker keeps this handler, so it holds the screen weakly and a late pick for a closed
    // screen is dropped.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    picker->didFinishPickingPhotosHandle = [weak](const auto& photos, const auto&, bool) {
        if (auto self = std::static_pointer_cast<OVChangeHeadImageViewController>(weak.lock()))
            self->didPick(photos);
    };
    // Only a weak note of the picker; the presentation below is what keeps it alive after this
    // method returns.
    picker_ = picker;
    presentViewController(picker, true);
}

std::optional<std::string> OVChangeHeadImageViewController::avatarAddress(
    const std::optional<std::string>& reply) {
    if (!reply) return std::nullopt;
    // The cast is needed because std::isspace is undefined for negative values, which bytes of
    // non-ASCII text can be where char is signed.
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t begin = 0, end = reply->size();
    while (begin < end && isSpace((*reply)[begin])) ++begin;
    while (end > begin && isSpace((*reply)[end - 1])) --end;
    std::string text = reply->substr(begin, end - begin);
    for (std::string_view scheme : {"http://", "https://"}) {
        if (text.size() > scheme.size() && text.compare(0, scheme.size(), scheme) == 0 &&
            std::none_of(text.begin(), text.end(), isSpace))
            return text;
    }
    return std::nullopt;
}

void OVChangeHeadImageViewController::didPick(const std::vector<std::shared_ptr<platform::Image>>& photos) {
    // Leaves before the HUD is shown, so an empty pick or a null photo cannot leave one hanging.
    if (photos.empty() || !photos.back()) return;
    auto photo = photos.back();
    platform::ProgressHUD::showHUDAddedTo(view(), true);
    // A strong pointer on purpose: the callbacks below use the screen's view and picture, so the
    // screen has to live until the upload and the write are answered.
    auto self = std::static_pointer_cast<OVChangeHeadImageViewController>(shared_from_this());
    OVBasePost::uploadHeadImage(
        *photo, [self, photo](std::optional<std::string> data, std::optional<platform::NetError> error) {
            // Comes before the checks so that success, failure and an unreadable reply all take
            // the HUD away.
            platform::ProgressHUD::hideHUDForView(*self->view(), true);
            if (error || !data) return;  // the request layer has shown its network text
            auto address = avatarAddress(data);
            if (!address) {
                // An address we cannot read is never stored as the avatar (D4).
                platform::logWarn(kAvatarTag, "the upload's reply is no address; the avatar stays");
                PushVC::showMBProgressHUDInWindow("连接错误");
                return;
            }
            // Without a stored session a default RootClass takes its place, because modifyInfo
            // needs an object to be called on.
            RootClass::rootEntity()
                .value_or(RootClass{})
                .modifyInfo(RootClass::kAvatar, *address,
                            [self, photo](std::optional<platform::Json> reply,
                                          std::optional<platform::NetError> error) {
                                // A refusal arrives as (nothing, nothing): it is no change (D12).
                                if (error || !reply) return;
                                // The photo in memory is shown directly, with no download from its
                                // new address. This waits for the accepted write, so the screen
                                // does not show an avatar the account lacks.
                                if (auto head = self->headImage()) head->setImage(photo);
                                platform::NotificationCenter::defaultCenter().post("MineControllerRefresh");
                            });
        });
}
