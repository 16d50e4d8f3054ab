// A title bar of equal-width text buttons with a blue underline that slides under the chosen
// title, for switching between the pages of a horizontally paging view. A tap reports the title's
// index to the delegate; the owner passes the pages' scroll offset in through moveToOffsetX.
//
// The chosen title shows only in the title colours (3691e3 chosen, RGB 31, 32, 33 the others).
// The underline keeps its constraints under the first title; a move slides its layer's
// "position.x" in 0.3 s and holds it there. Each move replaces the previous one (one fixed
// animation key), so a stream of scroll offsets leaves at most one animation on the layer.
#pragma once

#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVSegmentDelegate {
public:
    virtual ~OVSegmentDelegate() = default;
    // The user tapped the title with this index.
    virtual void scrollToPage(int64_t index) { (void)index; }
};

class OVSegment : public platform::View, public platform::AnimationDelegate {
public:
    static constexpr const char* kBannerAnimationKey = "bannerMove";

    static std::shared_ptr<OVSegment> create(platform::Rect frame, std::vector<std::string> titles) {
        auto bar = std::make_shared<OVSegment>(frame);
        bar->commonInit(std::move(titles));
        return bar;
    }
    // Use create(): the buttons are built after construction, through createItem.
    explicit OVSegment(platform::Rect frame = {}) : platform::View(frame) {}
    std::string className() const override { return "OVSegment"; }

    void setDelegate(const std::shared_ptr<OVSegmentDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<OVSegmentDelegate> delegate() const { return delegate_.lock(); }
    const std::vector<std::string>& titleList() const { return titleList_; }
    const std::vector<std::shared_ptr<platform::Button>>& buttonList() const { return buttonList_; }
    const std::shared_ptr<platform::View>& bannerView() const { return bannerView_; }
    // Kept for the owner; the bar does not read them.
    double maxWidth = 0;
    double bannerNowX = 0;

    void commonInit(std::vector<std::string> titles);
    // Builds the buttons, the underline and the bottom separator.
    void createItem(const std::vector<std::string>& titles);
    // A new underline under the button at `index` (no constraints when there are no buttons).
    void creatBanner(size_t index);
    void buttonClick(platform::Button& button);
    // Colours the button with `button`'s tag as chosen and every other as not; the underline stays.
    void didSelectButton(const platform::Button& button);
    // Slides the underline's centre to x.
    void bannerMoveTo(double x);
    // Places the underline for a horizontal offset of the paged content (one page per screen
    // width); chooses a title only when the underline lands exactly on its centre.
    void moveToOffsetX(double offset);

protected:
    // The titles' font; nothing keeps the button's own.
    virtual std::optional<platform::Font> titleFont() const { return std::nullopt; }

private:
    std::weak_ptr<OVSegmentDelegate> delegate_;
    std::vector<std::string> titleList_;
    std::vector<std::shared_ptr<platform::Button>> buttonList_;
    std::shared_ptr<platform::View> bannerView_;
};

// The same bar with 16-point titles.
class OVRoomSegment : public OVSegment {
public:
    static std::shared_ptr<OVRoomSegment> create(platform::Rect frame, std::vector<std::string> titles) {
        auto bar = std::make_shared<OVRoomSegment>(frame);
        bar->commonInit(std::move(titles));
        return bar;
    }
    using OVSegment::OVSegment;
    std::string className() const override { return "OVRoomSegment"; }

protected:
    std::optional<platform::Font> titleFont() const override { return platform::Font::systemFont(16); }
};
