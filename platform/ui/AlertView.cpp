/*
 * Keeps modal alerts in a process-wide list instead of drawing them: showing an alert adds it
 * there, and pressing a button takes it out before the delegate hears the index. The list holds
 * strong references, so a shown alert outlives its creator's pointer. An alert must be owned by a
 * shared_ptr, because both steps call shared_from_this().
 */
#include "platform/ui/AlertView.h"

#include "platform/core/Log.h"

#include <algorithm>

namespace platform {

namespace {
std::vector<std::shared_ptr<AlertView>>& shown() {
    static std::vector<std::shared_ptr<AlertView>> alerts;
    return alerts;
}
}  // namespace

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate)
    : title_(std::move(title)), message_(std::move(message)), delegate_(std::move(delegate)) {}

std::shared_ptr<AlertView> AlertView::create(std::string title, std::string message,
                                             std::weak_ptr<AlertViewDelegate> delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles) {
    auto alert = std::make_shared<AlertView>(std::move(title), std::move(message), std::move(delegate));
    // With cancel title A and others B and C, the indexes are 0, 1 and 2; without a cancel title B
    // gets 0.
    if (cancelButtonTitle) {
        alert->cancelIndex_ = 0;
        alert->buttons_.push_back(std::move(*cancelButtonTitle));
    }
    for (auto& t : otherButtonTitles) alert->buttons_.push_back(std::move(t));
    return alert;
}

void AlertView::show() {
    if (visible_) return;
    visible_ = true;
    shown().push_back(shared_from_this());
}

void AlertView::pressButton(int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(buttons_.size())) {
        logWarn("AlertView", "no button {} on \"{}\"", index, title_);
        return;
    }
    // The list may hold the last other reference, so self keeps the alert alive through the
    // delegate call.
    auto self = shared_from_this();
    visible_ = false;
    auto& alerts = shown();
    alerts.erase(std::remove(alerts.begin(), alerts.end(), self), alerts.end());
    if (auto delegate = delegate_.lock()) delegate->alertViewClickedButtonAtIndex(*this, index);
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlertViews() {
    return shown();
}

}  // namespace platform
