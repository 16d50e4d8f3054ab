// The scripted player item for view tests, on the shared Clock (use it virtual): the test says
// when the item is ready or failed, when it buffers, how seeks complete and when it ends; the
// current time runs at the player's rate while the item is ready and keeping up.
#pragma once
#include "platform/av/Player.h"
#include "platform/av/PlayerItemMaker.h"
#include "platform/core/OwnedTimer.h"

#include <vector>

namespace platform {

class FakePlayerItem : public PlayerItem {
public:
    static std::shared_ptr<FakePlayerItem> create(std::string url = "https://fake.test/media.m3u8");
    ~FakePlayerItem() override;

    // ---- Script ----
    // Status ready with this duration (NaN, zero or negative: unknown), buffer full.
    void becomeReady(double durationSeconds, Size presentationSize = {1280, 720});
    void fail(std::string error = "fake failure");
    // Empty buffer (playback stalls) or full again (likely to keep up).
    void setBuffering(bool stalled);
    void setLoadedTimeRanges(std::vector<TimeRange> ranges) { loadedTimeRanges().set(std::move(ranges)); }
    // Seeks complete `delay` seconds of clock time after they are asked (default 0: on the next
    // turn of the main loop). Manual: they wait for completePendingSeek().
    void setSeekDelay(double seconds) { seekDelay_ = seconds; }
    void setManualSeeks(bool manual) { manualSeeks_ = manual; }
    bool hasPendingSeek() const { return pendingSeek_.has_value(); }
    bool completePendingSeek(bool finished = true);
    // Jumps to the end now (position = duration) and posts the end notification.
    void playToEnd();

    double currentTime() const override;
    double rate() const { return rate_; }
    bool isMuted() const { return muted_; }
    int seekCount() const { return seekCount_; }
    void seekToTime(double t, double toleranceBefore, double toleranceAfter,
                    std::function<void(bool)> completion) override;
    void cancelPendingSeeks() override;
    void cancelLoading() override;

private:
    using PlayerItem::PlayerItem;
    void applyRate(double rate) override;
    void applyMuted(bool muted) override { muted_ = muted; }
    bool advancing() const;
    void reanchor();  // fixes the position now and re-plans the end
    struct Seek {
        double target;
        std::function<void(bool)> completion;
    };
    double anchorPosition_ = 0;
    double anchorClock_ = 0;
    double rate_ = 0;
    bool muted_ = false;
    bool stalled_ = false;
    bool ended_ = false;
    double seekDelay_ = 0;
    bool manualSeeks_ = false;
    int seekCount_ = 0;
    std::optional<Seek> pendingSeek_;
    OwnedTimer seekTimer_;  // completes the pending seek
    OwnedTimer endTimer_;   // the end of the media at the current rate
};

// Installs a maker of fake items for its lifetime (the previous maker comes back when it ends) and
// remembers the items it made, so a test can script the item a screen built for itself.
//
//   platform::FakePlayerItemMaker fakes;
//   view->setFileURL("https://host/a.mp4");
//   fakes.last()->becomeReady(201);
class FakePlayerItemMaker {
public:
    FakePlayerItemMaker();
    ~FakePlayerItemMaker();
    FakePlayerItemMaker(const FakePlayerItemMaker&) = delete;
    FakePlayerItemMaker& operator=(const FakePlayerItemMaker&) = delete;

    // Every item made so far, in order (held weakly: an item the screen let go is expired).
    const std::vector<std::weak_ptr<FakePlayerItem>>& made() const { return *made_; }
    // The latest item made, while it lives.
    std::shared_ptr<FakePlayerItem> last() const { return made_->empty() ? nullptr : made_->back().lock(); }

private:
    std::shared_ptr<std::vector<std::weak_ptr<FakePlayerItem>>> made_ =
        std::make_shared<std::vector<std::weak_ptr<FakePlayerItem>>>();
    PlayerItemMaker previous_;
};

}  // namespace platform
