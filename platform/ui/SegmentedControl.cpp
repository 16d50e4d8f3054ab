/*
 * Keeps a list of segments and one selected index, and derives geometry, hit testing and drawing
 * from them on demand. A touch ends in segmentAt, which turns the point into an index, and select,
 * which checks it, stores it and sends the event. Drawing and hit testing both rely on
 * segmentFrame, so what is painted and what is tapped agree. Edits to the list adjust the index so
 * that the same segment stays chosen.
 */
#include "platform/ui/SegmentedControl.h"

#include "platform/core/Log.h"
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
constexpr std::string_view kSegmentedControlTag = "ui.segmented";
constexpr double kSegmentPadding = 12;  // each side of a segment's title
constexpr double kHeight = 32;
}  // namespace

SegmentedControl::SegmentedControl(std::vector<std::string> titles) {
    for (auto& t : titles) segments_.push_back(Segment{std::move(t), nullptr});
    // Measured after the segments are stored, since the size depends on their titles.
    setFrame({{0, 0}, sizeThatFits({})});
}

void SegmentedControl::insertSegment(std::string title, size_t index) {
    index = std::min(index, segments_.size());
    segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(index),
                     Segment{std::move(title), nullptr});
    // Inserting at or before the chosen segment pushes it one place right: with 1 selected, an
    // insert at 1 makes it 2. No selection (-1) is below every index and stays as it is.
    if (selected_ >= static_cast<int>(index)) ++selected_;
    invalidateIntrinsicContentSize();
}

void SegmentedControl::insertSegment(std::shared_ptr<Image> image, size_t index) {
    index = std::min(index, segments_.size());
    segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(index), Segment{"", std::move(image)});
    if (selected_ >= static_cast<int>(index)) ++selected_;
    invalidateIntrinsicContentSize();
}

void SegmentedControl::removeSegment(size_t index) {
    if (index >= segments_.size()) return;
    segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(index));
    // Removing the chosen segment leaves none chosen; removing an earlier one shifts the index, so
    // 2 becomes 1 when segment 0 goes. No event is sent.
    if (selected_ == static_cast<int>(index))
        selected_ = kNoSegment;
    else if (selected_ > static_cast<int>(index))
        --selected_;
    invalidateIntrinsicContentSize();
}

void SegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = kNoSegment;
    invalidateIntrinsicContentSize();
}

void SegmentedControl::setTitle(std::string title, size_t segment) {
    if (segment >= segments_.size()) return;
    segments_[segment].title = std::move(title);
    invalidateIntrinsicContentSize();
}

std::string SegmentedControl::titleForSegment(size_t segment) const {
    return segment < segments_.size() ? segments_[segment].title : std::string();
}

void SegmentedControl::setImage(std::shared_ptr<Image> image, size_t segment) {
    if (segment < segments_.size()) segments_[segment].image = std::move(image);
}

std::shared_ptr<Image> SegmentedControl::imageForSegment(size_t segment) const {
    return segment < segments_.size() ? segments_[segment].image : nullptr;
}

void SegmentedControl::setEnabled(bool on, size_t segment) {
    // Disabling a segment doesn't deselect it, and setSelectedSegmentIndex can still choose it;
    // the flag is checked for taps in select.
    if (segment < segments_.size()) segments_[segment].enabled = on;
}

bool SegmentedControl::isEnabledForSegment(size_t segment) const {
    return segment < segments_.size() && segments_[segment].enabled;
}

void SegmentedControl::setWidth(double width, size_t segment) {
    if (segment >= segments_.size()) return;
    // A bad width is logged and the previous one kept. Zero is accepted and returns the segment to
    // an equal share.
    if (!std::isfinite(width) || width < 0) {
        logWarn(kSegmentedControlTag, "segment width {} ignored", width);
        return;
    }
    segments_[segment].width = width;
}

double SegmentedControl::widthForSegment(size_t segment) const {
    return segment < segments_.size() ? segments_[segment].width : 0;
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
    // The count is cast to int because comparing -1 with an unsigned size would turn it into a
    // huge number. -1 itself is valid and isn't logged.
    if (index < kNoSegment || index >= static_cast<int>(segments_.size())) {
        logWarn(kSegmentedControlTag, "segment index {} out of range", index);
        index = kNoSegment;
    }
    selected_ = index;
}

void SegmentedControl::setTitleTextAttributes(const TextAttributes& attributes, unsigned state) {
    titleAttributes_[state] = attributes;
    invalidateIntrinsicContentSize();
}

TextAttributes SegmentedControl::titleTextAttributes(unsigned state) const {
    TextAttributes a;
    // Normal attributes are the base and the state's own entry is merged over them, so a font set
    // for Normal and a colour set for Selected both reach the chosen title. The state is looked up
    // as one exact key; a combination of flags isn't split.
    if (auto it = titleAttributes_.find(ControlStateNormal); it != titleAttributes_.end()) a = it->second;
    if (state != ControlStateNormal)
        if (auto it = titleAttributes_.find(state); it != titleAttributes_.end()) a.merge(it->second);
    return a;
}

Rect SegmentedControl::segmentFrame(size_t segment) const {
    if (segment >= segments_.size()) return {};
    double fixed = 0;
    size_t flexible = 0;
    for (auto& s : segments_) {
        if (s.width > 0)
            fixed += s.width;
        else
            ++flexible;
    }
    // Segments without a width split what the fixed ones leave. At 320 wide with widths 80, 0 and
    // 0, the share is 120 and segment 2 starts at 200. Fixed widths that use up the whole control
    // leave a share of 0, and with no flexible segment the division is skipped.
    double share = flexible ? std::max(0.0, bounds().width() - fixed) / static_cast<double>(flexible) : 0;
    double x = bounds().minX();
    for (size_t i = 0; i < segment; ++i) x += segments_[i].width > 0 ? segments_[i].width : share;
    double w = segments_[segment].width > 0 ? segments_[segment].width : share;
    return {{x, bounds().minY()}, {w, bounds().height()}};
}

Rect SegmentedControl::indicatorFrame() const {
    if (selected_ < 0 || selected_ >= static_cast<int>(segments_.size())) return {};
    double border = std::max(0.0, layer().borderWidth);
    Rect r = segmentFrame(static_cast<size_t>(selected_));
    // Inset by the border so that the indicator doesn't cover it.
    return r.insetBy(border, border);
}

int SegmentedControl::segmentAt(Point p) const {
    for (size_t i = 0; i < segments_.size(); ++i)
        if (segmentFrame(i).contains(p)) return static_cast<int>(i);
    return kNoSegment;
}

Size SegmentedControl::sizeThatFits(Size) const {
    double widest = 0;
    for (size_t i = 0; i < segments_.size(); ++i) {
        const Segment& s = segments_[i];
        // The chosen segment is measured with its Selected attributes, whose font may be wider.
        unsigned st = static_cast<int>(i) == selected_ ? ControlStateSelected : ControlStateNormal;
        Font f = titleTextAttributes(st).font.value_or(Font::systemFont(13));
        double w = s.image ? s.image->size().width : f.widthOf(s.title);
        widest = std::max(widest, w + 2 * kSegmentPadding);
    }
    // Every segment gets the widest one's room: a widest title of 40 needs 64 with padding, so
    // three segments ask for 192 by 32. With no segments the width is 0.
    return {widest * static_cast<double>(segments_.size()), kHeight};
}

void SegmentedControl::select(int index) {
    // This also rejects the -1 that segmentAt returns for a point on no segment.
    if (index < 0 || index >= static_cast<int>(segments_.size()) || !segments_[index].enabled) return;
    bool changed = momentary_ || index != selected_;
    // Stored before the event goes out, so handlers read the new index.
    if (!momentary_) selected_ = index;
    if (changed) sendActionsForControlEvents(ControlEventValueChanged);
}

void SegmentedControl::endTracking(const Touch& touch, bool inside) {
    // The release point decides the segment, not where the touch began.
    if (inside) select(segmentAt(touch.location));
}

void SegmentedControl::tapSegment(size_t segment) {
    if (!isEnabled()) return;
    // Holds the control alive until the end, since an action may drop its last other owner. For a
    // control not held by a shared_ptr, lock gives null instead of throwing.
    auto self = weak_from_this().lock();
    sendActionsForControlEvents(ControlEventTouchDown);
    select(static_cast<int>(segment));
    // Sent even if select refused the segment, because the touch itself still ended inside the
    // control.
    sendActionsForControlEvents(ControlEventTouchUpInside);
}

void SegmentedControl::drawContent(Canvas& canvas) const {
    Color tint = tintColor();
    if (Rect ind = indicatorFrame(); !ind.isEmpty()) {
        // The indicator lies inside the border, so its corners are tighter: a layer radius of 8
        // with a border of 1 gives 7. Half the shorter side is the upper limit.
        double radius = std::max(0.0, layer().cornerRadius - std::max(0.0, layer().borderWidth));
        radius = std::min(radius, std::min(ind.width(), ind.height()) / 2);
        canvas.fillRoundedRect(ind, radius, indicatorColor_.value_or(tint));
        if (indicatorBorderColor_) canvas.strokeRoundedRect(ind, radius, 1, *indicatorBorderColor_);
    }
    for (size_t i = 0; i < segments_.size(); ++i) {
        Rect r = segmentFrame(i);
        bool chosen = static_cast<int>(i) == selected_;
        // Dividers sit on a segment's left edge and are left out on both sides of the indicator.
        // With 1 chosen of four, only the line before segment 3 is drawn; with none chosen,
        // selected_ + 1 is 0 and every inner line appears.
        if (i > 0 && !chosen && static_cast<int>(i) != selected_ + 1)
            canvas.drawLine({r.minX(), r.minY()}, {r.minX(), r.maxY()}, 1, tint);
        // An image takes the place of the title and is drawn at its own size, centred.
        if (auto& img = segments_[i].image) {
            canvas.drawImage(*img, Rect::fromCenter(r.center(), img->size()));
            continue;
        }
        TextAttributes a = titleTextAttributes(chosen ? ControlStateSelected : ControlStateNormal);
        Font f = a.font.value_or(Font::systemFont(13));
        Color c = a.foregroundColor.value_or(chosen ? Color::white() : tint);
        double h = f.lineHeight();
        // The text box is one line high and centred: a line height of 16 in a segment 32 high
        // starts 8 points down.
        canvas.drawText(segments_[i].title, {{r.minX(), r.midY() - h / 2}, {r.width(), h}}, f, c,
                        HorizontalAlignment::Center, 1);
    }
    // A layer without a border gets a thin outline in the tint, with a corner radius of 4 unless
    // the layer sets one.
    if (layer().borderWidth <= 0)
        canvas.strokeRoundedRect(bounds(), layer().cornerRadius > 0 ? layer().cornerRadius : 4, 1, tint);
}

}  // namespace platform
