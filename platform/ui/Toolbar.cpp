/*
 * Keeps a row of item views in step with a list of bar items and places them from left to right.
 * setItems rebuilds both lists together, one view entry for each item and null where
 * makeBarItemView gives none, so layoutSubviews can use one index for both. Layout takes two
 * passes: the first measures the items of known width and counts the flexible spaces, the second
 * gives those spaces the rest and sets the frames.
 */
#include "platform/ui/Toolbar.h"

#include <algorithm>

namespace platform {

namespace {
constexpr double kMargin = 8;
}

Toolbar::Toolbar(Rect frame) : View(frame) {
    setBackgroundColor(Color::fromHex("F7F7F7"));
}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated) {
    (void)animated;
    for (auto& v : views_)
        if (v) v->removeFromSuperview();
    // Null items go before any view is made, since the loops here and in layoutSubviews
    // dereference every item.
    std::erase(items, nullptr);
    items_ = std::move(items);
    views_.clear();
    for (auto& item : items_) {
        auto v = makeBarItemView(item);
        if (v) addSubview(v);
        views_.push_back(std::move(v));
    }
    setNeedsLayout();
    layoutIfNeeded();
}

bool Toolbar::tapItem(size_t index) {
    if (index >= items_.size()) return false;
    auto& item = items_[index];
    if (item->systemItem() != BarButtonSystemItem::None || !item->isEnabled() || item->customView())
        return false;
    item->press();
    return true;
}

void Toolbar::layoutSubviews() {
    const Size s = bounds().size;
    // The width of each item other than a flexible space; the flexible spaces share the rest.
    std::vector<double> widths(items_.size());
    double fixed = 0;
    int flexible = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        auto& item = *items_[i];
        double& w = widths[i];
        if (item.systemItem() == BarButtonSystemItem::FlexibleSpace) {
            ++flexible;
            continue;
        }
        if (item.systemItem() == BarButtonSystemItem::FixedSpace || item.width() > 0)
            w = item.width();
        else {
            Size fit = views_[i]->intrinsicContentSize();
            w = std::max(fit.width > 0 ? fit.width : views_[i]->bounds().size.width, 30.0);
        }
        fixed += w;
    }
    double gaps = items_.empty() ? 0 : kMargin * double(items_.size() - 1);
    // Two 40 point buttons around one flexible space in a width of 375 leave it 375 - 16 - 16 - 80
    // = 263. An overfull bar gives 0, and its last items run past the right edge.
    double share = flexible > 0 ? std::max(0.0, s.width - 2 * kMargin - gaps - fixed) / flexible : 0;
    double x = kMargin;
    for (size_t i = 0; i < items_.size(); ++i) {
        double w = items_[i]->systemItem() == BarButtonSystemItem::FlexibleSpace ? share : widths[i];
        if (auto& v = views_[i]) {
            double h = v == items_[i]->customView() ? std::min(s.height, v->bounds().size.height) : s.height;
            v->setFrame({x, (s.height - h) / 2, w, h});
        }
        x += w + kMargin;
    }
}

}  // namespace platform
