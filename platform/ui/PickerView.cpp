/*
 * Shows columns of rows by keeping views only for those that fit around each column's selected
 * row. Loading asks the data source for counts and clamps the selections; placing then works out
 * the columns' widths and fills in or moves their row views, recycling those that left. Queries,
 * layout and drags load on demand, so the counts are ready before they are used. Selection by the
 * program is silent, while a user's turn also tells the delegate.
 */
#include "platform/ui/PickerView.h"

#include "platform/core/Log.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
constexpr const char* kPickerViewTag = "ui";
}

PickerView::PickerView(Rect frame)
    : View(frame.isEmpty() ? Rect{{0, 0}, {Screen::main().bounds().width(), kDefaultHeight}} : frame) {
    setClipsToBounds(true);
    pan_ = PanGestureRecognizer::create([this](GestureRecognizer& g) { handlePan(g); });
    addGestureRecognizer(pan_);
}

PickerView::~PickerView() = default;

// The raw pointer is paired with a weak pointer to the source's life_ token, and dataSource()
// returns null once that token has expired. Clearing loaded_ puts off the questions until the next
// query or layout.
void PickerView::setDataSource(PickerViewDataSource* d) {
    dataSource_ = d;
    dataSourceLife_ = d ? std::weak_ptr<char>(d->life_) : std::weak_ptr<char>();
    loaded_ = false;
    setNeedsLayout();
}

PickerViewDataSource* PickerView::dataSource() const {
    return dataSourceLife_.expired() ? nullptr : dataSource_;
}

void PickerView::setDelegate(PickerViewDelegate* d) {
    delegate_ = d;
    delegateLife_ = d ? std::weak_ptr<char>(d->life_) : std::weak_ptr<char>();
    // Row heights, widths and contents come from the delegate, so a loaded picker must ask again.
    // One not yet loaded will meet the new delegate at its first load.
    if (loaded_) reloadAllComponents();
}

PickerViewDelegate* PickerView::delegate() const {
    return delegateLife_.expired() ? nullptr : delegate_;
}

void PickerView::ensureLoaded() {
    if (!loaded_) reloadAllComponents();
}

// The pointer leads into wheels_, so it must not be kept across a reload, which may resize the
// vector.
const PickerView::Wheel* PickerView::wheel(int64_t component) const {
    return component >= 0 && component < int64_t(wheels_.size()) ? &wheels_[size_t(component)] : nullptr;
}

bool PickerView::hasRow(int64_t row, int64_t component) const {
    const Wheel* w = wheel(component);
    return w && row >= 0 && row < w->rows;
}

int64_t PickerView::numberOfComponents() {
    ensureLoaded();
    return int64_t(wheels_.size());
}

int64_t PickerView::numberOfRowsInComponent(int64_t component) {
    ensureLoaded();
    const Wheel* w = wheel(component);
    return w ? w->rows : 0;
}

Size PickerView::rowSizeForComponent(int64_t component) {
    ensureLoaded();
    const Wheel* w = wheel(component);
    return w ? Size{w->width, w->rowHeight} : Size{};
}

int64_t PickerView::selectedRowInComponent(int64_t component) {
    ensureLoaded();
    const Wheel* w = wheel(component);
    return w ? w->selected : -1;
}

void PickerView::reloadAllComponents() {
    auto* ds = dataSource();
    const int64_t n = ds ? std::max<int64_t>(0, ds->numberOfComponents(*this)) : 0;
    // Wheels about to be dropped must first take their row views out of the picker; shrinking the
    // vector only releases the wheel's own references.
    for (size_t c = size_t(n); c < wheels_.size(); ++c)
        for (auto& [row, v] : wheels_[c].shown) v->removeFromSuperview();
    wheels_.resize(size_t(n));
    // Set before the wheels are loaded, so a data source or delegate that queries the picker while
    // giving rows, heights or widths does not start another full load through ensureLoaded.
    loaded_ = true;
    for (int64_t c = 0; c < n; ++c) loadWheel(c, wheels_[size_t(c)]);
    placeWheels();
}

void PickerView::reloadComponent(int64_t component) {
    if (!loaded_) {
        reloadAllComponents();
        return;
    }
    if (!wheel(component)) {
        logError(kPickerViewTag, "PickerView: cannot reload component {} of {}", component, wheels_.size());
        return;
    }
    loadWheel(component, wheels_[size_t(component)]);
    // All wheels are placed again, since a new width for one changes the share and position of the
    // others.
    placeWheels();
}

void PickerView::loadWheel(int64_t component, Wheel& w) {
    auto* ds = dataSource();
    auto* d = delegate();
    w.rows = ds ? std::max<int64_t>(0, ds->numberOfRows(*this, component)) : 0;
    // A selection of −1 becomes 0 as soon as there are rows, and one beyond the end moves to the
    // last: row 7 of a wheel cut to 5 rows becomes 4.
    w.selected = w.rows == 0 ? -1 : std::clamp<int64_t>(w.selected, 0, w.rows - 1);
    double h = d ? d->rowHeightForComponent(*this, component) : -1;
    w.rowHeight = h > 0 ? h : kDefaultRowHeight;
    // The rows' contents may have changed: every row in sight is asked again.
    for (auto& [row, v] : w.shown) {
        v->removeFromSuperview();
        w.spare.push_back(v);
    }
    w.shown.clear();
}

// Wheels without a positive width from the delegate split what is left. At width 320 with two
// wheels, one asking for 100, the other gets 320 − 5 − 100 = 215. If both ask for 100, the total
// is 205 and the first starts at 57.5.
void PickerView::placeWheels() {
    auto* d = delegate();
    const double W = bounds().size.width;
    const size_t n = wheels_.size();
    if (n == 0) return;
    double spacing = kComponentSpacing * double(n - 1);
    double fixed = 0;
    size_t shared = 0;
    std::vector<double> widths(n);
    for (size_t c = 0; c < n; ++c) {
        double asked = d ? d->widthForComponent(*this, int64_t(c)) : -1;
        widths[c] = asked > 0 ? asked : -1;
        if (widths[c] > 0)
            fixed += widths[c];
        else
            ++shared;
    }
    double share = shared ? std::max(0.0, W - spacing - fixed) / double(shared) : 0;
    double total = spacing;
    // The inner assignment replaces each −1 with the share while the total is summed.
    for (auto& w : widths) total += (w = w > 0 ? w : share);
    double x = (W - total) / 2;
    for (size_t c = 0; c < n; ++c) {
        wheels_[c].width = widths[c];
        wheels_[c].x = x;
        x += widths[c] + kComponentSpacing;
        placeRows(int64_t(c));
    }
}

void PickerView::placeRows(int64_t component) {
    auto& w = wheels_[size_t(component)];
    const double H = bounds().size.height;
    const double rh = w.rowHeight;
    // The rows that stand whole inside the bounds, above and below the selected row in the
    // middle (a row cut by the wheel's edge is not shown).
    int64_t reach = w.rows == 0 ? -1 : int64_t(std::floor((H / 2 - rh / 2) / rh + 1e-9));
    int64_t first = w.rows == 0 ? 0 : std::max<int64_t>(0, w.selected - reach);
    int64_t last = w.rows == 0 ? -1 : std::min<int64_t>(w.rows - 1, w.selected + reach);
    // Rows out of range are retired before new ones are made, so that their views are already in
    // spare for makeRowView to reuse.
    for (auto it = w.shown.begin(); it != w.shown.end();) {
        if (it->first >= first && it->first <= last) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        w.spare.push_back(it->second);
        it = w.shown.erase(it);
    }
    for (int64_t r = first; r <= last; ++r) {
        // A row still in sight keeps its view and only gets a new frame; a new row starts as a
        // null entry and is filled here.
        auto& v = w.shown[r];
        if (!v) v = makeRowView(r, component, w);
        v->setFrame({w.x, H / 2 - rh / 2 + double(r - w.selected) * rh, w.width, rh});
    }
}

// Takes one spare view and offers it to the delegate. If the delegate gives no view, the spare
// serves again only if it is a label; otherwise a new label is made. The label is styled every
// time because a reused one may have come from the delegate.
std::shared_ptr<View> PickerView::makeRowView(int64_t row, int64_t component, Wheel& w) {
    std::shared_ptr<View> reusing;
    if (!w.spare.empty()) {
        reusing = w.spare.back();
        w.spare.pop_back();
    }
    auto* d = delegate();
    std::shared_ptr<View> v = d ? d->viewForRow(*this, row, component, reusing) : nullptr;
    if (!v) {
        auto label = as<Label>(reusing);
        if (!label) label = Label::create();
        label->setFont(Font::systemFont(21));
        label->setTextAlignment(TextAlignment::Center);
        label->setAdjustsFontSizeToFitWidth(true);  // a long title shrinks to its column
        label->setMinimumScaleFactor(0.5);
        label->setText((d ? d->titleForRow(*this, row, component) : std::nullopt).value_or(""));
        v = label;
    }
    addSubview(v);
    return v;
}

void PickerView::selectRow(int64_t row, int64_t component, bool animated) {
    (void)animated;
    ensureLoaded();
    if (!hasRow(row, component)) {
        logError(kPickerViewTag, "PickerView: cannot select row {} of component {}: no such row", row,
                 component);
        return;
    }
    wheels_[size_t(component)].selected = row;
    placeRows(component);
}

std::shared_ptr<View> PickerView::viewForRow(int64_t row, int64_t component) const {
    const Wheel* w = wheel(component);
    if (!w) return nullptr;
    auto it = w->shown.find(row);
    return it == w->shown.end() ? nullptr : it->second;
}

// The map is ordered by row, which gives the top-to-bottom order. Nothing is loaded here, so the
// answer reflects the last placement.
std::vector<int64_t> PickerView::visibleRows(int64_t component) const {
    std::vector<int64_t> out;
    if (const Wheel* w = wheel(component))
        for (auto& [row, v] : w->shown) out.push_back(row);
    return out;
}

// Checks the row itself, so a bad one returns false without the error selectRow logs. The delegate
// is told even if the row was already selected.
bool PickerView::spin(int64_t row, int64_t component) {
    ensureLoaded();
    if (!hasRow(row, component)) return false;
    selectRow(row, component, true);
    if (auto* d = delegate()) d->didSelectRow(*this, row, component);
    return true;
}

void PickerView::handlePan(GestureRecognizer& g) {
    auto state = g.state();
    if (state == GestureState::Began) {
        ensureLoaded();
        double x = g.locationInView(this).x;
        // Stays −1 when the drag starts in the gap between wheels or on a wheel without rows, and
        // the rest of the drag is then ignored.
        panComponent_ = -1;
        for (size_t c = 0; c < wheels_.size(); ++c)
            if (x >= wheels_[c].x && x < wheels_[c].x + wheels_[c].width && wheels_[c].rows > 0)
                panComponent_ = int64_t(c);
        panStartRow_ = panComponent_ >= 0 ? wheels_[size_t(panComponent_)].selected : -1;
    }
    if (panComponent_ < 0 || panComponent_ >= int64_t(wheels_.size())) return;
    auto& w = wheels_[size_t(panComponent_)];
    if (state == GestureState::Began || state == GestureState::Changed || state == GestureState::Ended) {
        // Dragging the rows down brings earlier rows to the middle.
        double moved = pan_->translationInView(this).y;
        // Counted from the row at the start of the drag, not from the current one, so steps do not
        // add up twice. From row 10, 70 points down at height 32 is 2.19, rounded to 2, giving row
        // 8.
        int64_t row =
            std::clamp<int64_t>(panStartRow_ - int64_t(std::lround(moved / w.rowHeight)), 0, w.rows - 1);
        if (row != w.selected) selectRow(row, panComponent_, false);
    }
    // Compared with the starting row, so a drag that returns to where it began tells the delegate
    // nothing.
    if (state == GestureState::Ended && w.selected != panStartRow_)
        if (auto* d = delegate()) d->didSelectRow(*this, w.selected, panComponent_);
    if (state == GestureState::Ended || state == GestureState::Cancelled) panComponent_ = -1;
}

// Runs the placement again because new bounds change both the shared widths and the number of rows
// that fit.
void PickerView::layoutSubviews() {
    ensureLoaded();
    placeWheels();
}

void PickerView::drawContent(Canvas& canvas) const {
    if (!showsSelectionIndicator || wheels_.empty()) return;
    const Rect b = bounds();
    // The two lines frame the middle row by the first wheel's height: at height 216 and row height
    // 32 they lie at 92 and 124.
    double rh = wheels_.front().rowHeight;
    const Color line = Color::rgb255(209, 209, 214);
    canvas.drawLine({0, b.midY() - rh / 2}, {b.width(), b.midY() - rh / 2}, 0.5, line);
    canvas.drawLine({0, b.midY() + rh / 2}, {b.width(), b.midY() + rh / 2}, 0.5, line);
}

}  // namespace platform
