#include "platform/ui/Refresh.h"

#include "platform/core/Clock.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <ctime>
#include <fmt/format.h>

namespace platform {

namespace {

// The state and last-update labels: bold 14-point grey, centred.
std::shared_ptr<Label> makeRefreshLabel() {
    auto label = Label::create();
    label->setFont(Font::boldSystemFont(14));
    label->setTextColor(Color::rgb255(102, 102, 102));
    label->setTextAlignment(TextAlignment::Center);
    return label;
}

// Whether the content (with the top inset) is taller than the view.
bool tallerThanView(const ScrollView& scroll) {
    return scroll.contentInset().top + scroll.contentSize().height > scroll.bounds().size.height;
}

}  // namespace

// ---- Common part ---------------------------------------------------------------------------

RefreshComponent::RefreshComponent(double height) : View(Rect{0, 0, 320, height}) {
    stateLabel_ = makeRefreshLabel();
    addSubview(stateLabel_);
    indicator_ = ActivityIndicator::create(ActivityIndicatorStyle::Gray);
    addSubview(indicator_);
}

ScrollView* RefreshComponent::scrollView() const {
    return dynamic_cast<ScrollView*>(superviewPtr());
}

void RefreshComponent::setTitle(std::string title, RefreshState state) {
    titles_[state] = std::move(title);
    if (state == state_) stateLabel_->setText(titles_[state]);
}

std::string RefreshComponent::title(RefreshState state) const {
    auto it = titles_.find(state);
    return it == titles_.end() ? std::string() : it->second;
}

void RefreshComponent::setState(RefreshState s) {
    state_ = s;
    stateLabel_->setText(title(s));
    if (s == RefreshState::Refreshing)
        indicator_->startAnimating();
    else
        indicator_->stopAnimating();
    applyAutoAlpha();
    setNeedsLayout();
}

void RefreshComponent::applyAutoAlpha() {
    if (autoAlpha_) setAlpha(isRefreshing() ? 1.0 : std::min(1.0, pullingPercent_));
}

void RefreshComponent::setAutomaticallyChangeAlpha(bool on) {
    autoAlpha_ = on;
    if (on)
        applyAutoAlpha();
    else
        setAlpha(1);
}

void RefreshComponent::setPullingPercent(double p) {
    pullingPercent_ = std::max(0.0, p);
    if (!isRefreshing()) applyAutoAlpha();
}

void RefreshComponent::runBlock() {
    auto block = block_;  // the block may replace itself
    if (block) block();
}

void RefreshComponent::beginRefreshing() {
    if (isRefreshing()) return;
    setState(RefreshState::Refreshing);
    runBlock();
}

void RefreshComponent::endRefreshing() {
    setState(RefreshState::Idle);
}

void RefreshComponent::setInsetAdded(double amount) {
    ScrollView* scroll = scrollView();
    if (!scroll) {
        insetAdded_ = 0;
        return;
    }
    EdgeInsets in = scroll->contentInset();
    (addsToTop() ? in.top : in.bottom) += amount - insetAdded_;
    insetAdded_ = amount;
    scroll->setContentInset(in);
}

void RefreshComponent::attachTo(ScrollView& scroll) {
    scroll.addSubview(shared_from_this());
    scroll.alwaysBounceVertical = true;  // a short list can still be pulled
    place(scroll);
}

void RefreshComponent::detachFrom(ScrollView& scroll) {
    if (scrollView() != &scroll) return;
    setInsetAdded(0);
    removeFromSuperview();
}

void RefreshComponent::layoutSubviews() {
    Size s = bounds().size;
    stateLabel_->setFrame({0, 0, s.width, s.height});
    double textWidth = stateLabel_->sizeThatFits({s.width, s.height}).width;
    Size spinner = indicator_->bounds().size;
    indicator_->setFrame({std::max(0.0, s.width / 2 - textWidth / 2 - 20 - spinner.width),
                          (s.height - spinner.height) / 2, spinner.width, spinner.height});
}

// ---- Header --------------------------------------------------------------------------------

std::shared_ptr<RefreshHeader> RefreshHeader::create(Block block) {
    auto h = std::make_shared<RefreshHeader>();
    h->setRefreshingBlock(std::move(block));
    return h;
}

RefreshHeader::RefreshHeader() : RefreshComponent(kHeight) {
    lastUpdatedLabel_ = makeRefreshLabel();
    addSubview(lastUpdatedLabel_);
    setTitle("下拉可以刷新", RefreshState::Idle);
    setTitle("松开立即刷新", RefreshState::Pulling);
    setTitle("正在刷新数据中...", RefreshState::Refreshing);
    updateLastUpdatedText();
}

void RefreshHeader::setLastUpdatedTimeHidden(bool hidden) {
    lastUpdatedLabel_->setHidden(hidden);
    setNeedsLayout();
}

void RefreshHeader::updateLastUpdatedText() {
    if (lastUpdated_ == 0) {
        lastUpdatedLabel_->setText("最后更新：无记录");
        return;
    }
    std::time_t t = static_cast<std::time_t>(lastUpdated_ / 1000);
    std::tm local{};
    localtime_r(&t, &local);
    lastUpdatedLabel_->setText(fmt::format("最后更新：{:02d}:{:02d}", local.tm_hour, local.tm_min));
}

void RefreshHeader::layoutSubviews() {
    RefreshComponent::layoutSubviews();
    if (lastUpdatedLabel_->isHidden()) return;
    Size s = bounds().size;
    stateLabel()->setFrame({0, 0, s.width, s.height / 2});
    lastUpdatedLabel_->setFrame({0, s.height / 2, s.width, s.height / 2});
}

void RefreshHeader::place(ScrollView& scroll) {
    setFrame({0, -kHeight, scroll.bounds().size.width, kHeight});
}

double RefreshHeader::pulled(const ScrollView& scroll) const {
    double restingTop = scroll.contentInset().top - insetAdded();
    return std::max(0.0, -restingTop - scroll.contentOffset().y);
}

void RefreshHeader::scrollViewDidScroll(ScrollView& scroll) {
    if (isRefreshing()) return;
    double p = pulled(scroll);
    setPullingPercent(p / kHeight);
    if (!scroll.isDragging()) return;
    if (state() == RefreshState::Idle && p > kHeight)
        setState(RefreshState::Pulling);
    else if (state() == RefreshState::Pulling && p <= kHeight)
        setState(RefreshState::Idle);
}

void RefreshHeader::scrollViewDidEndDragging(ScrollView&) {
    if (state() == RefreshState::Pulling) beginRefreshing();
}

void RefreshHeader::beginRefreshing() {
    if (isRefreshing()) return;
    setState(RefreshState::Refreshing);
    if (ScrollView* scroll = scrollView()) {
        setInsetAdded(kHeight);
        scroll->setContentOffset({scroll->contentOffset().x, -scroll->contentInset().top}, true);
    }
    runBlock();
}

void RefreshHeader::endRefreshing() {
    if (!isRefreshing()) return;
    lastUpdated_ = Clock::shared().wallMs();
    updateLastUpdatedText();
    setInsetAdded(0);
    setPullingPercent(0);
    setState(RefreshState::Idle);
    if (ScrollView* scroll = scrollView(); scroll && scroll->contentOffset().y < scroll->minContentOffset().y)
        scroll->setContentOffset({scroll->contentOffset().x, scroll->minContentOffset().y}, true);
}

// ---- Footer --------------------------------------------------------------------------------

std::shared_ptr<RefreshFooter> RefreshFooter::create(Block block) {
    auto f = std::make_shared<RefreshFooter>();
    f->setRefreshingBlock(std::move(block));
    return f;
}

RefreshFooter::RefreshFooter() : RefreshComponent(kHeight) {
    setTitle("点击或上拉加载更多", RefreshState::Idle);
    setTitle("正在加载更多的数据...", RefreshState::Refreshing);
    setTitle("已经全部加载完毕", RefreshState::NoMoreData);
    addGestureRecognizer(TapGestureRecognizer::create([this](GestureRecognizer&) {
        if (state() == RefreshState::Idle) beginRefreshing();
    }));
}

void RefreshFooter::endRefreshingWithNoMoreData() {
    setState(RefreshState::NoMoreData);
}

void RefreshFooter::resetNoMoreData() {
    if (state() == RefreshState::NoMoreData) setState(RefreshState::Idle);
}

void RefreshFooter::setHidden(bool hidden) {
    View::setHidden(hidden);
    setInsetAdded(hidden ? 0 : kHeight);
}

void RefreshFooter::place(ScrollView& scroll) {
    setFrame({0, scroll.contentSize().height, scroll.bounds().size.width, kHeight});
}

void RefreshFooter::attachTo(ScrollView& scroll) {
    RefreshComponent::attachTo(scroll);
    setInsetAdded(isHidden() ? 0 : kHeight);
}

bool RefreshFooter::startsByItself() const {
    return automaticallyRefresh && state() == RefreshState::Idle && !isHidden();
}

void RefreshFooter::scrollViewDidScroll(ScrollView& scroll) {
    // The footer has come fully into view.
    if (startsByItself() && tallerThanView(scroll) && scroll.contentOffset().y >= scroll.maxContentOffset().y)
        beginRefreshing();
}

void RefreshFooter::scrollViewDidEndDragging(ScrollView& scroll) {
    // A list shorter than the view: dragging it up asks for more.
    if (startsByItself() && !tallerThanView(scroll) && scroll.contentOffset().y > scroll.minContentOffset().y)
        beginRefreshing();
}

}  // namespace platform
