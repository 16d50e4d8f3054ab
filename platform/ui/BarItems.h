// Bar items: what a controller shows in a navigation bar, a tool bar or a tab bar.
//
//   auto done = platform::BarButtonItem::withTitle("完成", [weak] { if (auto s = weak.lock()) s->save(); });
//   controller->navigationItem().setRightBarButtonItem(done);
//   controller->navigationItem().setTitle("课程");
//   controller->tabBarItem() = platform::TabBarItem{"首页", platform::Image::named("tab_home"), …};
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class BarButtonSystemItem { None, FlexibleSpace, FixedSpace };
enum class BarButtonItemStyle { Plain, Done };

// A button in a bar: a title, an image or a custom view, with an action. The flexible and fixed
// spaces only take room in a tool bar.
class BarButtonItem {
public:
    using Action = std::function<void()>;

    static std::shared_ptr<BarButtonItem> withTitle(std::string title, Action action = {},
                                                    BarButtonItemStyle style = BarButtonItemStyle::Plain);
    static std::shared_ptr<BarButtonItem> withImage(std::shared_ptr<Image> image, Action action = {});
    // A custom view keeps its own touches (a button inside it has its own targets).
    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);
    static std::shared_ptr<BarButtonItem> flexibleSpace();
    static std::shared_ptr<BarButtonItem> fixedSpace(double width);

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> t) { title_ = std::move(t); }
    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> i) { image_ = std::move(i); }
    const std::shared_ptr<View>& customView() const { return customView_; }
    BarButtonSystemItem systemItem() const { return systemItem_; }
    BarButtonItemStyle style() const { return style_; }
    double width() const { return width_; }
    void setWidth(double w) { width_ = w; }
    std::optional<Color> tintColor;
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    void setAction(Action a) { action_ = std::move(a); }
    int64_t tag = 0;

    // What a tap on the item does: runs the action when enabled (a space does nothing).
    void press();

private:
    std::optional<std::string> title_;
    std::shared_ptr<Image> image_;
    std::shared_ptr<View> customView_;
    BarButtonSystemItem systemItem_ = BarButtonSystemItem::None;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    double width_ = 0;
    bool enabled_ = true;
    Action action_;
};

// The view a bar shows for an item: its custom view as it is, else a system button with the
// item's title or image (enabled as the item) that presses the item when tapped. Nothing for a space.
std::shared_ptr<View> makeBarItemView(const std::shared_ptr<BarButtonItem>& item);

// What a controller shows in the navigation bar while it is on top.
class NavigationItem {
public:
    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    // A custom title view replaces the title text.
    const std::shared_ptr<View>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> v) { titleView_ = std::move(v); }
    const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return left_; }
    const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return right_; }
    std::shared_ptr<BarButtonItem> leftBarButtonItem() const {
        return left_.empty() ? nullptr : left_.front();
    }
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const {
        return right_.empty() ? nullptr : right_.front();
    }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> i) {
        left_.clear();
        if (i) left_.push_back(std::move(i));
    }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> i) {
        right_.clear();
        if (i) right_.push_back(std::move(i));
    }
    void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> v) { left_ = std::move(v); }
    void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> v) { right_ = std::move(v); }
    // Without a left item, a pushed controller shows a back button; hidesBackButton removes it.
    bool hidesBackButton = false;

private:
    std::string title_;
    std::shared_ptr<View> titleView_;
    std::vector<std::shared_ptr<BarButtonItem>> left_, right_;
};

// A controller's entry in a tab bar.
struct TabBarItem {
    std::string title{};
    std::shared_ptr<Image> image{};
    std::shared_ptr<Image> selectedImage{};
    std::optional<std::string> badgeValue{};
    int64_t tag = 0;
};

}  // namespace platform
