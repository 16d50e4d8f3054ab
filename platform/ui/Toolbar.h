// A tool bar: a row of bar button items (Toolbar items: titles, images, custom views, fixed and
// flexible spaces).
//
//   auto bar = platform::Toolbar::create({0, 556, 375, 44});
//   bar->setItems({platform::BarButtonItem::withTitle("取消", cancel),
//                  platform::BarButtonItem::flexibleSpace(),
//                  platform::BarButtonItem::withTitle("确定", done)});
//   bar->tapItem(2);   // as a user's tap: presses "确定"
//
// Items stand left to right, 8 points from the edges and from each other; a fixed space takes
// its width, and the flexible spaces share what the other items leave.
#pragma once

#include "platform/ui/BarItems.h"
#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace platform {

class Toolbar : public View {
public:
    static constexpr double kHeight = 44;
    static std::shared_ptr<Toolbar> create(Rect frame = {}) { return std::make_shared<Toolbar>(frame); }
    explicit Toolbar(Rect frame = {});
    std::string className() const override { return "Toolbar"; }

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    // The view shown for each item (nothing for a space), in the order of the items.
    const std::vector<std::shared_ptr<View>>& itemViews() const { return views_; }

    // What a tap on item `index` does; false for a space, a disabled item or no such item.
    bool tapItem(size_t index);

    Size sizeThatFits(Size size) const override { return {size.width, kHeight}; }
    void layoutSubviews() override;

private:
    std::vector<std::shared_ptr<BarButtonItem>> items_;
    std::vector<std::shared_ptr<View>> views_;
};

}  // namespace platform
