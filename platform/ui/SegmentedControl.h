// A row of equal segments, each with a title or an image, one of them selected (or none: -1).
// A tap on an enabled segment selects it and sends ControlEventValueChanged when the selection
// changed (always, for a momentary control, which keeps no selection). Setting the index is the
// program's own change and sends nothing. Title attributes (colour, font) are kept per state:
// Normal for the others, Selected for the chosen segment.
// The chosen segment sits on an indicator (selectedSegmentTintColor, with its own border colour)
// that slides to the segment as the selection changes; its rectangle is indicatorFrame(). The
// control's own border and corner radius are its layer's; the indicator's corners follow them.
// Test entry point: tapSegment(i) taps a segment as a finger would.
#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class SegmentedControl : public Control {
public:
    static constexpr int kNoSegment = -1;

    static std::shared_ptr<SegmentedControl> create(std::vector<std::string> titles = {}) {
        return std::make_shared<SegmentedControl>(std::move(titles));
    }
    // Sized to fit its titles.
    explicit SegmentedControl(std::vector<std::string> titles = {});
    std::string className() const override { return "SegmentedControl"; }

    size_t numberOfSegments() const { return segments_.size(); }
    // Index beyond the end appends.
    void insertSegment(std::string title, size_t index);
    void insertSegment(std::shared_ptr<Image> image, size_t index);
    void removeSegment(size_t index);
    void removeAllSegments();
    void setTitle(std::string title, size_t segment);
    std::string titleForSegment(size_t segment) const;
    void setImage(std::shared_ptr<Image> image, size_t segment);
    std::shared_ptr<Image> imageForSegment(size_t segment) const;
    void setEnabled(bool on, size_t segment);
    bool isEnabledForSegment(size_t segment) const;
    using Control::setEnabled;
    // 0: equal share of the width.
    void setWidth(double width, size_t segment);
    double widthForSegment(size_t segment) const;

    int selectedSegmentIndex() const { return selected_; }
    // Out-of-range values select nothing (logged).
    void setSelectedSegmentIndex(int index);
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool on) { momentary_ = on; }

    void setTitleTextAttributes(const TextAttributes& attributes, unsigned state);
    TextAttributes titleTextAttributes(unsigned state) const;
    // The colour of the selected segment's background (the indicator).
    const std::optional<Color>& selectedSegmentTintColor() const { return indicatorColor_; }
    void setSelectedSegmentTintColor(std::optional<Color> c) { indicatorColor_ = c; }
    // The indicator's border (none by default).
    const std::optional<Color>& indicatorBorderColor() const { return indicatorBorderColor_; }
    void setIndicatorBorderColor(std::optional<Color> c) { indicatorBorderColor_ = c; }
    // Where the indicator is now: the chosen segment inside the control's border, in bounds
    // coordinates; an empty rectangle when no segment is chosen.
    Rect indicatorFrame() const;

    // The segment's rectangle in bounds coordinates; -1 from segmentAt for a point on none.
    Rect segmentFrame(size_t segment) const;
    int segmentAt(Point p) const;

    void tapSegment(size_t segment);

    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override { return sizeThatFits({}); }
    void endTracking(const Touch& touch, bool inside) override;
    void drawContent(Canvas& canvas) const override;

private:
    struct Segment {
        std::string title;
        std::shared_ptr<Image> image;
        bool enabled = true;
        double width = 0;
    };
    void select(int index);

    std::vector<Segment> segments_;
    int selected_ = kNoSegment;
    bool momentary_ = false;
    std::map<unsigned, TextAttributes> titleAttributes_;
    std::optional<Color> indicatorColor_;
    std::optional<Color> indicatorBorderColor_;
};

}  // namespace platform
