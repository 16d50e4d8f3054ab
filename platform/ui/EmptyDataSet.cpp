/*
 * Fills and lays out the page a scroll view shows when it has no content. attach connects the two:
 * the list's empty-state observer calls reload, which asks the source and delegate, sets up the
 * parts and returns whether the page shows, while the bounds observer resizes the page. reload
 * decides which parts are hidden and layoutSubviews stacks only the visible ones, so the hidden
 * flags and the custom view tie both steps together.
 */
#include "platform/ui/EmptyDataSet.h"

#include <algorithm>
#include <cmath>

namespace platform {

EmptyDataSetView::EmptyDataSetView() {
    setBackgroundColor(Color::clear());
    imageView_ = ImageView::create();
    titleLabel_ = Label::create();
    detailLabel_ = Label::create();
    for (auto& label : {titleLabel_, detailLabel_}) {
        label->setTextAlignment(TextAlignment::Center);
        label->setNumberOfLines(0);
        label->setLineBreakMode(LineBreakMode::WordWrap);
    }
    button_ = Button::create();
    button_->addTarget(this, &EmptyDataSetView::buttonTapped, ControlEventTouchUpInside);
    for (const std::shared_ptr<View>& v :
         {std::shared_ptr<View>(imageView_), std::shared_ptr<View>(titleLabel_),
          std::shared_ptr<View>(detailLabel_), std::shared_ptr<View>(button_)}) {
        v->setHidden(true);
        addSubview(v);
    }
}

void EmptyDataSetView::setSource(EmptyDataSetSource* source) {
    source_ = source;
    // The raw pointer does not own the source, so the weak pointer watches a token the source
    // holds; once the token is gone, source() returns null. A null source leaves the weak pointer
    // empty, which also counts as expired.
    sourceLife_ = source ? source->emptyLife_ : nullptr;
}

void EmptyDataSetView::setDelegate(EmptyDataSetDelegate* delegate) {
    delegate_ = delegate;
    delegateLife_ = delegate ? delegate->emptyLife_ : nullptr;
}

EmptyDataSetSource* EmptyDataSetView::source() const {
    return sourceLife_.expired() ? nullptr : source_;
}

EmptyDataSetDelegate* EmptyDataSetView::delegate() const {
    return delegateLife_.expired() ? nullptr : delegate_;
}

bool EmptyDataSetView::reload(ScrollView& scroll, bool empty) {
    auto* d = delegate();
    const bool show = empty && (!d || d->emptyDataSetShouldDisplay(scroll));
    if (!show) {
        // Scrolling comes back only if this page turned it off, so a list the program had locked
        // itself stays locked.
        if (scrollDisabledByPage_) scroll.setScrollEnabled(true);
        scrollDisabledByPage_ = false;
        return false;
    }
    auto* s = source();
    // The old custom view leaves before the source is asked, so one that is answered again is
    // added back and one that is not does not linger.
    if (customView_) customView_->removeFromSuperview();
    customView_ = s ? s->customViewForEmptyDataSet(scroll) : nullptr;
    if (customView_) addSubview(customView_);

    auto image = s ? s->imageForEmptyDataSet(scroll) : nullptr;
    imageView_->setImage(image);
    imageView_->setHidden(!image || customView_);
    auto fill = [&](Label& label, std::optional<AttributedString> text) {
        label.setHidden(!text || text->length() == 0 || customView_);
        // Missing text becomes an empty string, so the label does not keep the text of an earlier
        // reload.
        label.setAttributedText(text.value_or(AttributedString()));
    };
    fill(*titleLabel_, s ? s->titleForEmptyDataSet(scroll) : std::nullopt);
    fill(*detailLabel_, s ? s->descriptionForEmptyDataSet(scroll) : std::nullopt);
    auto buttonTitle = s ? s->buttonTitleForEmptyDataSet(scroll) : std::nullopt;
    button_->setAttributedTitle(buttonTitle);
    std::shared_ptr<Image> buttonImage;
    for (unsigned state : {unsigned(ControlStateNormal), unsigned(ControlStateHighlighted)}) {
        auto picture = s ? s->buttonImageForEmptyDataSet(scroll, state) : nullptr;
        button_->setImage(picture, state);
        // Only the normal picture counts towards showing and sizing the button; a highlighted
        // picture without a title leaves it hidden.
        if (state == ControlStateNormal) buttonImage = picture;
    }
    const bool hasTitle = buttonTitle && buttonTitle->length() > 0;
    buttonImageOnly_ = !hasTitle && buttonImage;
    button_->setHidden((!hasTitle && !buttonImage) || customView_);
    setBackgroundColor(s ? s->backgroundColorForEmptyDataSet(scroll).value_or(Color::clear())
                         : Color::clear());
    verticalOffset_ = s ? s->verticalOffsetForEmptyDataSet(scroll) : 0;
    spaceHeight_ = s ? s->spaceHeightForEmptyDataSet(scroll) : 11;

    setUserInteractionEnabled(!d || d->emptyDataSetShouldAllowTouch(scroll));
    const bool allowScroll = d && d->emptyDataSetShouldAllowScroll(scroll);
    // A repeated reload finds scrolling already off and leaves the flag alone, so it still records
    // that the page did it.
    if (!allowScroll && scroll.isScrollEnabled()) {
        scroll.setScrollEnabled(false);
        scrollDisabledByPage_ = true;
    } else if (allowScroll && scrollDisabledByPage_) {
        scroll.setScrollEnabled(true);
        scrollDisabledByPage_ = false;
    }
    setNeedsLayout();
    return true;
}

void EmptyDataSetView::layoutSubviews() {
    View::layoutSubviews();
    const Rect b = bounds();
    if (customView_) {
        const Size size = customView_->bounds().size;
        customView_->setFrame({(b.size.width - size.width) / 2,
                               (b.size.height - size.height) / 2 + verticalOffset_, size.width, size.height});
        return;
    }
    // A page 375 wide gets a margin of 23 and a column of 329.
    const double margin = std::round(b.size.width / 16);
    const double width = std::max(0.0, b.size.width - 2 * margin);
    struct Part {
        View* view;
        Size size;
    };
    std::vector<Part> parts;
    // reload unhides the image view only when it has an image, which the dereference here relies
    // on.
    if (!imageView_->isHidden()) parts.push_back({imageView_.get(), imageView_->image()->size()});
    for (auto* label : {titleLabel_.get(), detailLabel_.get()})
        if (!label->isHidden()) parts.push_back({label, {width, label->sizeThatFits({width, 0}).height}});
    if (!button_->isHidden()) {
        auto picture = button_->imageForState(ControlStateNormal);
        parts.push_back(
            {button_.get(), buttonImageOnly_ && picture ? picture->size() : Size{width, kButtonHeight}});
    }
    double total = 0;
    for (const auto& p : parts) total += p.size.height;
    // The guard is needed because size() is unsigned: with no parts, 0 - 1 would wrap to a huge
    // count.
    if (!parts.empty()) total += spaceHeight_ * double(parts.size() - 1);
    // A title 20 high and a button of 44, spaced 11, total 75; in a page 400 high with no offset
    // the title starts at 162.5 and the button at 193.5.
    double y = (b.size.height - total) / 2 + verticalOffset_;
    for (const auto& p : parts) {
        p.view->setFrame({(b.size.width - p.size.width) / 2, y, p.size.width, p.size.height});
        y += p.size.height + spaceHeight_;
    }
}

void EmptyDataSetView::buttonTapped(Button& sender) {
    // The delegate hears of the tap only while the page sits directly inside a ScrollView.
    auto list = std::dynamic_pointer_cast<ScrollView>(superview());
    if (auto* d = delegate(); d && list) d->emptyDataSetDidTapButton(*list, sender);
}

namespace EmptyDataSet {

std::shared_ptr<EmptyDataSetView> attach(ScrollView& list, EmptyDataSetSource* source,
                                         EmptyDataSetDelegate* delegate) {
    auto page = std::make_shared<EmptyDataSetView>();
    page->setSource(source);
    page->setDelegate(delegate);
    page->setHidden(true);
    list.setEmptyView(page);
    // The observers hold the page weakly so that they do not keep it alive; once it is gone the
    // empty-state observer answers false.
    std::weak_ptr<EmptyDataSetView> weak = page;
    ScrollView* owner = &list;  // the list owns the observers that use it
    list.setEmptyStateObserver([weak, owner](bool empty) {
        auto p = weak.lock();
        return p && p->reload(*owner, empty);
    });
    list.observeBounds([weak](const Rect& before, const Rect& after) {
        auto p = weak.lock();
        if (!p || before.size == after.size) return;
        p->setFrame(after);
        p->layoutIfNeeded();
    });
    return page;
}

std::shared_ptr<EmptyDataSetView> pageOf(const ScrollView& list) {
    return std::dynamic_pointer_cast<EmptyDataSetView>(list.emptyView());
}

}  // namespace EmptyDataSet

}  // namespace platform
