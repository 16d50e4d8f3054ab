/*
 * Builds the poster page in viewDidLoad, which also posts the request for the poster's address.
 * The reply handler shows the picture and stores its address in shareModel, and the three share
 * buttons later read that record, so shareModel is the link between request and sharing. It has to
 * exist before the request goes out, and the views have to exist before the layout relates them.
 * Button actions and the reply handler hold the screen weakly, so a late reply for a closed screen
 * is dropped.
 */
#include "app/home/OVBaseShareViewController.h"

#include "app/common/WeChatShare.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Log.h"
#include "platform/device/CrashReporter.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ProgressHUD.h"
#include "ui/extensions/ImageNames.h"

#include <mutex>
#include <random>

namespace {
constexpr const char* kPosterTag = "poster";
constexpr double kPosterButtonWidth = 60;
}  // namespace

// The engine is one static shared by all callers, and drawing a number changes its state, hence
// the mutex. The remainder lies in 0 to 5 and the added 1 moves it to 1 to 6: a draw of 13 leaves
// 1 and returns 2.
uint32_t OVBaseShareViewController::randomPhotoId() {
    static std::mutex mu;
    static std::mt19937 engine{std::random_device{}()};
    std::lock_guard lock(mu);
    return static_cast<uint32_t>(engine()) % 6 + 1;
}

platform::Json OVBaseShareViewController::posterBody(const OVRoomModel& room, uint32_t photo) {
    // Missing texts go out as empty strings, so the body has the same keys for every lesson. The
    // chapter number counts only for a series: a single lesson whose record says 5 is still sent
    // as 1.
    return {{"course_chapter_alias", room.room_alias.value_or("")},
            {"user_url", room.course_thumb_url.value_or("")},
            {"photo_id", photo},
            {"speaker_user_name", room.speaker_user_name.value_or("")},
            {"series_course_title", room.course_title.value_or("")},
            {"course_chapter_num",
             room.course_is_series != 0 ? static_cast<int64_t>(room.course_chapter_num) : 1},
            {"start_time", room.course_chapter_start_time},
            {"end_time", room.course_chapter_end_time},
            {"course_introduce", room.course_introduce.value_or("")}};
}

void OVBaseShareViewController::viewDidLoad() {
    view()->setBackgroundColor(Extend::colorWithHexString("1B113F"));
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    // Locks the weak pointer at the moment of a tap. A strong capture would make a cycle, since
    // the screen owns the buttons and they hold their actions; after the screen is gone this
    // yields null and the tap does nothing.
    auto self = [weak] { return std::static_pointer_cast<OVBaseShareViewController>(weak.lock()); };
    backBtn_ = platform::Button::create();
    backBtn_->setImage(platform::Image::named("返回-白"));
    backBtn_->setIdentifier("back");
    backBtn_->addAction(
        [self](platform::Control&) {
            if (auto s = self()) s->didBackBtn();
        },
        platform::ControlEventTouchUpInside);
    titleL_ = platform::Label::create();
    titleL_->setText(platform::localizedString("分享课堂"));
    titleL_->setTextColor(platform::Color::white());
    titleL_->setFont(platform::Font::systemFont(16));
    imgView_ = platform::ImageView::create();
    imgView_->setContentMode(platform::ContentMode::ScaleAspectFit);
    // The helper itself may capture by reference because it is used up within viewDidLoad. The
    // inner tap action outlives this call, so it copies the weak lookup and the member pointer.
    auto upButton = [&](const char* title, const char* image, void (OVBaseShareViewController::*action)()) {
        auto button =
            OVUpButton::create({}, title, platform::Image::named(image), [self, action](platform::Control&) {
                if (auto s = self()) ((*s).*action)();
            });
        button->setTitleColor(platform::Color::white());
        return button;
    };
    qqBtn_ = upButton("QQ", ImageNames::app("分享-QQ"), &OVBaseShareViewController::qqBtnAction);
    weChatBtn_ = upButton("微信", ImageNames::app("分享-微信"), &OVBaseShareViewController::weChatBtnAction);
    circleFriendBtn_ =
        upButton("朋友圈", ImageNames::app("分享-朋友圈"), &OVBaseShareViewController::circleBtnAction);
    // The casts give the braced list a single element type, without which the loop could not
    // deduce it. The views join the root here, ahead of creatLayout, which ties them to it and to
    // one another.
    for (std::shared_ptr<platform::View> v :
         {std::static_pointer_cast<platform::View>(backBtn_),
          std::static_pointer_cast<platform::View>(titleL_), std::static_pointer_cast<platform::View>(qqBtn_),
          std::static_pointer_cast<platform::View>(weChatBtn_),
          std::static_pointer_cast<platform::View>(circleFriendBtn_),
          std::static_pointer_cast<platform::View>(imgView_)})
        view()->addSubview(v);

    // Has to come before fetchShare, whose reply handler stores the address only when a record is
    // present. The two names filled in below do not affect the request, which takes its data from
    // model_.
    shareModel = OVShareModel{};
    fetchShare();
    if (model_) {
        shareModel->room_name = model_->room_name;
        shareModel->user_nickname = model_->user_nickname;
    }
    creatLayout();
    QQShare();
}

// Placement runs as a chain: the title centres on the back button, the picture hangs below the
// title, and the outer two share buttons stand on either side of the middle one. Moving the back
// button therefore moves the title and the picture's top edge too.
void OVBaseShareViewController::creatLayout() {
    using platform::ConstraintMaker;
    const auto& root = view();
    backBtn_->makeConstraints([&](ConstraintMaker& make) {
        make.left().equalTo(root).offset(20);
        make.top().equalTo(root).offset(20);
        make.size().equalTo(platform::Size{44, 44});
    });
    titleL_->makeConstraints([&](ConstraintMaker& make) {
        make.centerX().equalTo(root);
        make.centerY().equalTo(backBtn_);
    });
    imgView_->makeConstraints([&](ConstraintMaker& make) {
        make.left().equalTo(root).offset(36);
        make.right().equalTo(root).offset(-36);
        make.top().equalTo(titleL_, platform::LayoutAttribute::Bottom).offset(13);
        // Leaves room for the button row: the QQ button's top lies 10 + 82 = 92 above the root's
        // bottom, so 8 remain between it and the picture.
        make.bottom().equalTo(root).offset(-100);
    });
    // Gaps of (W − 180) / 4 before and between the three 60-wide buttons: their centres lie at
    // W / 4 − 15, W / 2 and 3W / 4 + 15.
    qqBtn_->makeConstraints([&](ConstraintMaker& make) {
        make.width().equalTo(kPosterButtonWidth);
        make.height().equalTo(82);
        // For a root 360 wide the centre is 180 × 0.5 − 15 = 75, so the button spans 45 to 105 and
        // the gap on its left is (360 − 180) / 4 = 45.
        make.centerX().equalTo(root).multipliedBy(0.5).offset(-15);
        make.bottom().equalTo(root).offset(-10);
    });
    weChatBtn_->makeConstraints([&](ConstraintMaker& make) {
        make.width().equalTo(kPosterButtonWidth);
        make.height().equalTo(120);
        make.centerX().equalTo(root);
        make.top().equalTo(qqBtn_);
    });
    circleFriendBtn_->makeConstraints([&](ConstraintMaker& make) {
        make.width().equalTo(kPosterButtonWidth);
        make.height().equalTo(82);
        // Mirrors the QQ button: at a width of 360 the centre is 180 × 1.5 + 15 = 285, the span
        // 255 to 315, and 45 remain on the right.
        make.centerX().equalTo(root).multipliedBy(1.5).offset(15);
        make.top().equalTo(qqBtn_);
    });
}

// Can run again to draw another background number and replace the address and picture. It needs
// imgView_ built, because the reply handler dereferences it.
void OVBaseShareViewController::fetchShare() {
    std::weak_ptr<platform::ProgressHUD> hud = platform::ProgressHUD::showHUDAddedTo(view(), true);
    // Without a lesson a default record is sent, so the request still goes out.
    const platform::Json body = posterBody(model_.value_or(OVRoomModel{}), randomPhotoId());
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    OVBasePost::postWithParametersHasDeviceAndToken(
        body, OVOutdoorApiManager::shareInstance().sharePosterURL(),
        [weak, hud](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
            // Hidden before the screen is checked, so the spinner is dealt with even when the
            // screen has gone. The outcome callback below does the same, for requests that end
            // without reaching this handler.
            if (auto shown = hud.lock()) shown->hideAnimated(true);
            auto self = std::static_pointer_cast<OVBaseShareViewController>(weak.lock());
            if (!self) return;
            std::optional<std::string> address;
            // The address stays empty when there is no reply, when it is not an object, or when
            // the key is absent or holds something other than text. The type test precedes the
            // read because get needs a string.
            if (reply && reply->is_object()) {
                auto it = reply->find("Android");
                if (it != reply->end() && it->is_string()) address = it->get<std::string>();
            }
            if (!address) platform::logWarn(kPosterTag, "the poster reply carries no text \"Android\"");
            // Assigned even when empty, so a failed repeat clears the address of an earlier poster
            // instead of leaving it to be shared.
            if (self->shareModel) self->shareModel->room_img_url = address;
            // The dereference in the next line relies on this check refusing an empty address.
            if (WeChatShare::isWebAddress(address)) {
                platform::WebCache::setImageWithURL(*self->imgView_, *address);
            } else {
                if (address) platform::logWarn(kPosterTag, "poster not loaded: not an http(s) address");
                self->imgView_->setImage(nullptr);
            }
        },
        [hud](OVBasePost::Outcome) {
            if (auto shown = hud.lock()) shown->hideAnimated(true);
        });
}

void OVBaseShareViewController::QQShare() {
    // The screen registers itself as the session's delegate and keeps the session in loginOAuth_;
    // tencentDidLogin reads the token from that same member.
    loginOAuth_ = platform::TencentOAuth::initWithAppId(platform::TencentOAuth::settingsAppId(), this);
}

void OVBaseShareViewController::tencentDidLogin() {
    if (loginOAuth_ && loginOAuth_->accessToken()) loginOAuth_->getUserInfo();
}

void OVBaseShareViewController::qqBtnAction() {
    if (!shareModel) platform::CrashReporter::log(platform::LogLevel::Error, "self.shareModel == nil");
    // With no record at all, both messages are logged. Logging does not end the action: the fetch
    // below then receives an empty address.
    if (!shareModel || !shareModel->room_img_url)
        platform::CrashReporter::log(platform::LogLevel::Error, "self.shareModel.room_img_url == nil");
    // The handler captures nothing from the screen, so the picture can still reach QQ if the
    // screen is closed while it loads. The same JPEG bytes serve as picture and preview.
    WeChatShare::fetchImage(
        shareModel ? shareModel->room_img_url : std::nullopt, [](std::shared_ptr<platform::Image> image) {
            const std::string jpeg = image ? image->jpegData(WeChatShare::kImageQuality) : "";
            auto object = platform::QQApiImageObject::objectWithData(jpeg, jpeg, "", "");
            platform::QQApiInterface::sendReq(platform::SendMessageToQQReq::reqWithContent(object));
        });
}

void OVBaseShareViewController::weChatBtnAction() {
    if (!shareModel || !shareModel->room_img_url)
        platform::CrashReporter::log(platform::LogLevel::Error, "self.shareModel.room_img_url = null ");
    // Index 0 is the WeChat button's choice and 1 the one in circleBtnAction; the rest of the call
    // is the same. view() is handed over along with it.
    if (shareModel) shareModel->selectIndex(0, "", view());
}

void OVBaseShareViewController::circleBtnAction() {
    if (shareModel) shareModel->selectIndex(1, "", view());
}

void OVBaseShareViewController::didBackBtn() {
    dismissViewController(true);
}
