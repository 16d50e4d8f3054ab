/*
 * Adding and removing a row run the same sequence: change arrBtn_, place the rows, choose their
 * buttons, then place separators. A tap comes back through the block given to each row, which
 * calls subTextView or addTextView. layout also refits the list's height, but only under a
 * superview, so the constructor can build the first row without one. The constructor's placeholder
 * must go in before that row, because it keeps separator indices level with row indices.
 */
#include "ui/controls/OVTextListView.h"

#include "foundation/tools/UIColor+Extend.h"

#include <algorithm>

OVTextListView::OVTextListView(platform::Rect frame) : platform::View(frame) {
    setBackgroundColor(platform::Color::white());
    lineViewArr_.push_back(platform::View::create());
    addTextView();
}

void OVTextListView::addTextView() {
    auto row = OVTextRightBtn::create();
    row->setDidBlock([list = ref(), self = this](OVTextRightBtn& r, bool isSub) {
        if (!list) return;
        // self is a plain pointer, so list is tested before it is used.
        if (isSub)
            self->subTextView(r);
        else
            self->addTextView();
    });
    arrBtn_.push_back(row);
    addSubview(row);
    layout();
    setSubOrAdd();
    addline();
}

void OVTextListView::subTextView(OVTextRightBtn& row) {
    auto it = std::find_if(arrBtn_.begin(), arrBtn_.end(), [&](auto& r) { return r.get() == &row; });
    if (it == arrBtn_.end()) return;
    auto keep = *it;  // the row's own button is running this
    keep->removeFromSuperview();
    arrBtn_.erase(it);
    clearLine();  // before the layout pass: the separator above the row has lost its place
    layout();
    setSubOrAdd();
    addline();
}

void OVTextListView::layout() {
    platform::View* previous = nullptr;
    for (auto& row : arrBtn_) {
        // Each row hangs from the one before it, so a removal gives the next row a new neighbour;
        // remaking drops its old constraints first. Row 2 starts at 2 × (44 + 10) = 108.
        row->remakeConstraints([&](platform::ConstraintMaker& make) {
            if (previous)
                make.top().equalTo(*previous, platform::LayoutAttribute::Bottom).offset(kRowGap);
            else
                make.top().equalTo(*this);
            make.leading().trailing().equalTo(*this);
            make.height().equalTo(kRowHeight);
        });
        previous = row.get();
    }
    if (superviewPtr()) layoutSelf();
}

void OVTextListView::didMoveToSuperview() {
    // Without a height its rows would lie outside its bounds and take no taps.
    if (superviewPtr()) fitHeight();
}

void OVTextListView::layoutSelf() {
    fitHeight();
    if (auto* parent = superviewPtr()) parent->layoutIfNeeded();
}

// With a stated row height of 44 and three rows this gives 44 × 3 + 10 × 3 − 10 = 152, as no gap
// follows the last row. The rows themselves use kRowHeight, while tempHeight_ is 0 until
// firstSetHeight is called, so the owner must state it before the list joins a view.
void OVTextListView::fitHeight() {
    double n = static_cast<double>(arrBtn_.size());
    trueHeight_ = tempHeight_ * n + kRowGap * n - kRowGap;
    if (heightConstraint_)
        heightConstraint_.setOffset(trueHeight_);
    else
        makeConstraints(
            [&](platform::ConstraintMaker& make) { heightConstraint_ = make.height().equalTo(trueHeight_); });
}

// With maxItem_ 3, two rows show add then remove, and a third turns them all to remove; taking one
// away gives the first row its add button back.
void OVTextListView::setSubOrAdd() {
    size_t n = arrBtn_.size();
    if (n == 0) return;
    if (n == 1) {
        arrBtn_.front()->setIsSub(false);
        return;
    }
    auto max = static_cast<size_t>(std::max<int64_t>(maxItem_, 0));
    if (n < max) {
        for (size_t i = 0; i < n; ++i) arrBtn_[i]->setIsSub(i != 0);
    } else if (n == max) {
        for (auto& row : arrBtn_) row->setIsSub(true);
    } else {
        // Past the maximum the others stay as they are; the newest row can only be removed.
        arrBtn_.back()->setIsSub(true);
    }
}

void OVTextListView::addline() {
    auto line = platform::View::create();
    line->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    addSubview(line);
    lineViewArr_.push_back(line);
    for (size_t i = 1; i < arrBtn_.size() && i < lineViewArr_.size(); ++i) {
        auto& row = arrBtn_[i];
        lineViewArr_[i]->remakeConstraints([&](platform::ConstraintMaker& make) {
            make.leading().trailing().equalTo(*this);
            make.height().equalTo(kRowGap);
            make.bottom().equalTo(row, platform::LayoutAttribute::Top);
        });
    }
}

void OVTextListView::clearLine() {
    if (lineViewArr_.size() < 2) return;
    for (size_t i = 1; i < lineViewArr_.size(); ++i) lineViewArr_[i]->removeFromSuperview();
    lineViewArr_.resize(1);
}
