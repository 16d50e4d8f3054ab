// The room's overlays on the main view: the chat panel with its button and unread dot, and the
// offline indicator (a spinner beside the room label at once, the notice "努力加载中..." when the
// connection stays away).
#include "live/room/OVNewInteractiveView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ProgressHUD.h"

// ---- Chat panel -------------------------------------------------------------------------------

void OVNewInteractiveView::addChat(OVChatModel row) {
    if (!chatBtn_->isSelected()) redPoint_->setAlpha(1);
    chatView_->addChat(std::move(row));
}

void OVNewInteractiveView::chatBtnAction() {
    if (chatBtn_->isSelected()) {
        chatBtn_->setSelected(false);
        hidenChatView();
    } else {
        showChatView();
        redPoint_->setAlpha(0);
        chatBtn_->setSelected(true);
    }
}

void OVNewInteractiveView::showChatView() {
    platform::animateWithDuration(kChatFade, [&] {
        chatView_->setAlpha(1);
        upCtrlBtn();
    });
}

void OVNewInteractiveView::hidenChatView() {
    platform::animateWithDuration(kChatFade, [&] { chatView_->setAlpha(0); });
}

// ---- Offline indicator ------------------------------------------------------------------------

void OVNewInteractiveView::startOfflineTime() {
    timerOfflineNum_ = kOfflineCount;
    // A start while counting restarts the count, not the rhythm.
    if (!timerOffline_.isRunning()) {
        // The timer is a member: it stops when the view goes, so `this` is alive at each tick.
        timerOffline_.startRepeating(kOfflineTick, [this] { showOffLine(); });
    }
    offlineActivity_->startAnimating();
}

void OVNewInteractiveView::showOffLine() {
    --timerOfflineNum_;
    if (timerOfflineNum_ >= 0) return;
    timerOffline_.stop();
    if (auto old = popHud_.lock()) old->hidden();
    auto hud = OVPopHUDView::initWithFrame({}, kOfflineTitle);
    popHud_ = hud;
    hud->showInView(shared_from_this());
}

void OVNewInteractiveView::hideOffLine() {
    offlineActivity_->stopAnimating();
    platform::ProgressHUD::hideHUDForView(*this, true);
    timerOffline_.stop();
    if (auto hud = popHud_.lock()) hud->hidden();
    popHud_.reset();
}
