/*
 * Builds the items of a bar and the views that show them. The factories fill in a default item,
 * and makeBarItemView wraps a title or image item in a system button whose tap leads back to
 * press(). Title, image, tint and enabled state are read once, when the button is made; press()
 * checks the item's own enabled flag and action again at tap time.
 */
#include "platform/ui/BarItems.h"

#include "platform/ui/Button.h"

namespace platform {

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, Action action,
                                                        BarButtonItemStyle style) {
    auto i = std::make_shared<BarButtonItem>();
    i->title_ = std::move(title);
    i->action_ = std::move(action);
    i->style_ = style;
    return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(std::shared_ptr<Image> image, Action action) {
    auto i = std::make_shared<BarButtonItem>();
    i->image_ = std::move(image);
    i->action_ = std::move(action);
    return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
    auto i = std::make_shared<BarButtonItem>();
    i->customView_ = std::move(view);
    return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::flexibleSpace() {
    auto i = std::make_shared<BarButtonItem>();
    i->systemItem_ = BarButtonSystemItem::FlexibleSpace;
    return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::fixedSpace(double width) {
    auto i = std::make_shared<BarButtonItem>();
    i->systemItem_ = BarButtonSystemItem::FixedSpace;
    i->width_ = width;
    return i;
}

void BarButtonItem::press() {
    if (!enabled_ || systemItem_ != BarButtonSystemItem::None || !action_) return;
    // Running a copy keeps the callable alive even if the action calls setAction on this item.
    auto action = action_;  // the action may replace itself
    action();
}

std::shared_ptr<View> makeBarItemView(const std::shared_ptr<BarButtonItem>& item) {
    if (!item || item->systemItem() != BarButtonSystemItem::None) return nullptr;
    // The custom view wins over any title or image and is handed out as the same instance, not a
    // copy.
    if (item->customView()) return item->customView();
    auto b = Button::create(ButtonType::System);
    if (item->title()) b->setTitle(*item->title());
    if (item->image()) b->setImage(item->image());
    if (item->tintColor) b->setTintColor(item->tintColor);
    b->setEnabled(item->isEnabled());
    // The button holds the item weakly, so it does not keep it alive; once the item is gone, a tap
    // does nothing.
    std::weak_ptr<BarButtonItem> weak = item;
    b->addAction(
        [weak](Control&) {
            if (auto i = weak.lock()) i->press();
        },
        ControlEventTouchUpInside);
    return b;
}

}  // namespace platform
