/*
 * Builds the layers the account forms stand on and fetches a room's share data. The background
 * comes first, then the scroll view, then the content view with the logo inside it. The members
 * hold these views weakly, so the accessors return null until viewDidLoad has run.
 */
#include "app/common/LoginParentViewController.h"

#include "app/common/ContentSizedScrollView.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/net/ServiceReply.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/ProgressHUD.h"

void LoginParentViewController::viewDidLoad() {
    auto& root = view();

    auto bg = platform::ImageView::create(platform::Image::named("bg_login"));
    // Added before the scroll view so that it lies behind the form.
    root->addSubview(bg);
    bg->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(root); });
    bgImageView_ = bg;

    auto scroll = std::make_shared<ContentSizedScrollView>("FormScrollView");
    scroll->showsVerticalScrollIndicator = false;
    scroll->avoidsKeyboard = true;
    root->addSubview(scroll);
    scroll->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(root); });
    scrollView_ = scroll;

    auto content = platform::View::create();
    scroll->addSubview(content);
    // The content's own height (from the subclass's last view) is what scrolls.
    content->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().left().equalTo(scroll);
        // Tying the width to the scroll view leaves nothing to scroll sideways.
        make.width().equalTo(scroll);
    });
    contentView_ = content;
    // Without this link layoutSubviews has no view to measure, and the content size would not
    // follow the form's height.
    scroll->content = content;

    auto logo = platform::ImageView::create();
    logo->layer().cornerRadius = 3;
    logo->layer().masksToBounds = true;
    content->addSubview(logo);
    logo->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{298, 68.5});
        make.centerX().equalTo(content);
        make.top().equalTo(content).offset(150);
    });
    titleImage_ = logo;
}

// The block is not called for a refusal, a failed request or a reply that makes no model; the
// caller then sees only the spinner go. The screen itself is not captured, so whatever must
// outlive the wait belongs in the block.
void LoginParentViewController::fetchShareContentWithRoomID(const std::string& roomId, ShareBlock block) {
    auto hud = platform::ProgressHUD::showHUDAddedTo(view(), true);
    std::weak_ptr<platform::ProgressHUD> weakHud = hud;
    OVBasePost::postWithParametersHasDeviceAndToken(
        platform::Json{{"room_id", roomId}}, OVOutdoorApiManager::shareInstance().roomShareURL(),
        [block](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
            // Only an accepted reply is share data; 2 and 200002 also reach here (D12).
            if (!block || !orvi::isAccepted(reply)) return;
            if (auto model = OVShareModel::modelWithJSON(*reply)) block(*model);
        },
        OVBasePost::endingWait([weakHud] {
            if (auto h = weakHud.lock()) h->hideAnimated(true);
        }));
}
