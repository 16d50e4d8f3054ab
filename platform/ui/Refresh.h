// Pull-to-refresh header and load-more footer for scroll views (tables and collection views).
//
//   auto header = platform::RefreshHeader::create([weak] { if (auto s = weak.lock()) s->reload(); });
//   header->setAutomaticallyChangeAlpha(true);
//   header->setLastUpdatedTimeHidden(true);
//   table->setRefreshHeader(header);
//   …  table->refreshHeader()->endRefreshing();            // when the reply is in
//   auto footer = platform::RefreshFooter::create([weak] { if (auto s = weak.lock()) s->loadMore(); });
//   table->setRefreshFooter(footer);
//   …  table->refreshFooter()->endRefreshingWithNoMoreData();   // the last page came
//
// The header sits above the content. Dragging the content down by more than the header's
// height shows "松开立即刷新" (pulling); letting go there starts refreshing: the header stays in view
// (the top inset grows by its height) and the refreshing block runs. endRefreshing gives the
// inset back. beginRefreshing does the same as a pull.
//
// The footer sits below the content (the bottom inset grows by its height while it is shown).
// It starts loading by itself when the content is scrolled so that the footer is fully in view,
// when the user drags up a list shorter than the view, or when it is tapped. It does not start
// while refreshing, in the no-more-data state (until resetNoMoreData), or while hidden.
// endRefreshing, from refreshing or from no-more-data, brings it back to idle.
//
// Blocks run synchronously, before beginRefreshing returns (or the finger's lift is handled).
#pragma once

#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform {

class ScrollView;

enum class RefreshState { Idle, Pulling, Refreshing, NoMoreData };

class RefreshComponent : public View {
public:
    using Block = std::function<void()>;

    RefreshState state() const { return state_; }
    bool isRefreshing() const { return state_ == RefreshState::Refreshing; }
    void setRefreshingBlock(Block block) { block_ = std::move(block); }
    // Starts refreshing as the user's gesture would; nothing while already refreshing.
    virtual void beginRefreshing();
    virtual void endRefreshing();

    // While idle, the alpha follows how far the header is pulled into view (0 … 1).
    bool automaticallyChangeAlpha() const { return autoAlpha_; }
    void setAutomaticallyChangeAlpha(bool on);
    double pullingPercent() const { return pullingPercent_; }

    // The state's title, shown in the state label.
    const std::shared_ptr<Label>& stateLabel() const { return stateLabel_; }
    void setTitle(std::string title, RefreshState state);
    std::string title(RefreshState state) const;
    // The spinner shown while refreshing.
    const std::shared_ptr<ActivityIndicator>& indicator() const { return indicator_; }

    // The scroll view it is attached to, or nothing.
    ScrollView* scrollView() const;
    void layoutSubviews() override;

protected:
    explicit RefreshComponent(double height);
    void setState(RefreshState s);
    void runBlock();
    // Changes the scroll view's inset by what this component adds (top for the header, bottom
    // for the footer), replacing what it added before.
    void setInsetAdded(double amount);
    double insetAdded() const { return insetAdded_; }
    virtual bool addsToTop() const = 0;
    // Where the component stands in its scroll view's content.
    virtual void place(ScrollView& scroll) = 0;
    void setPullingPercent(double p);
    // With automaticallyChangeAlpha: opaque while refreshing, else as far as pulled.
    void applyAutoAlpha();

    // What the scroll view tells its components.
    friend class ScrollView;
    virtual void attachTo(ScrollView& scroll);
    virtual void detachFrom(ScrollView& scroll);
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&) {}
    virtual void scrollViewContentSizeDidChange(ScrollView& scroll) { place(scroll); }

private:
    RefreshState state_ = RefreshState::Idle;
    Block block_;
    bool autoAlpha_ = false;
    double pullingPercent_ = 0;
    double insetAdded_ = 0;
    std::shared_ptr<Label> stateLabel_;
    std::shared_ptr<ActivityIndicator> indicator_;
    std::map<RefreshState, std::string> titles_;
};

class RefreshHeader : public RefreshComponent {
public:
    static constexpr double kHeight = 54;
    static std::shared_ptr<RefreshHeader> create(Block block = {});
    RefreshHeader();
    std::string className() const override { return "RefreshHeader"; }

    // "最后更新：HH:mm" (local time of the last end of refreshing) or "最后更新：无记录".
    const std::shared_ptr<Label>& lastUpdatedTimeLabel() const { return lastUpdatedLabel_; }
    void setLastUpdatedTimeHidden(bool hidden);
    // Wall time (ms since 1970) of the last end of refreshing; 0 before the first.
    int64_t lastUpdatedTime() const { return lastUpdated_; }

    void beginRefreshing() override;
    void endRefreshing() override;
    void layoutSubviews() override;

protected:
    friend class ScrollView;
    bool addsToTop() const override { return true; }
    void place(ScrollView& scroll) override;
    void scrollViewDidScroll(ScrollView& scroll) override;
    void scrollViewDidEndDragging(ScrollView& scroll) override;

private:
    // How far the content is pulled below its resting top (points, ≥ 0).
    double pulled(const ScrollView& scroll) const;
    void updateLastUpdatedText();
    std::shared_ptr<Label> lastUpdatedLabel_;
    int64_t lastUpdated_ = 0;
};

class RefreshFooter : public RefreshComponent {
public:
    static constexpr double kHeight = 44;
    static std::shared_ptr<RefreshFooter> create(Block block = {});
    RefreshFooter();
    std::string className() const override { return "RefreshFooter"; }

    // The last page came: shows "已经全部加载完毕" and starts no more.
    void endRefreshingWithNoMoreData();
    void resetNoMoreData();
    // Whether scrolling to the end starts loading (a tap or beginRefreshing always does).
    bool automaticallyRefresh = true;
    // A hidden footer takes no room below the content and does not start.
    void setHidden(bool hidden) override;

protected:
    friend class ScrollView;
    bool addsToTop() const override { return false; }
    void place(ScrollView& scroll) override;
    void attachTo(ScrollView& scroll) override;
    void scrollViewDidScroll(ScrollView& scroll) override;
    void scrollViewDidEndDragging(ScrollView& scroll) override;

private:
    // Idle, shown and automaticallyRefresh: scrolling may start loading.
    bool startsByItself() const;
};

}  // namespace platform
