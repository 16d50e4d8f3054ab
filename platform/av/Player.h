// The media player interface the players of the app use: a player, its item and a video layer,
// with observable item properties ("status", "loadedTimeRanges", "playbackBufferEmpty",
// "playbackLikelyToKeepUp"), seeks with tolerances, a periodic time observer and the end-of-item
// notification. Two engines stand behind an item: FakePlayerItem (scripted, on the virtual clock;
// FakePlayer.h) and FfmpegPlayerItem (real decoding; FfmpegPlayer.h).
//
//   auto item = platform::FfmpegPlayerItem::create("https://host/rec/index.m3u8");
//   auto player = platform::Player::create(item);
//   auto layer = platform::PlayerLayer::create(player);        // add it to a view's layer
//   item->status().observe([&](auto, auto s) { if (s == platform::PlayerItemStatus::ReadyToPlay)
//   player->play(); }); auto token = player->addPeriodicTimeObserverForInterval(1.0, nullptr, [](double t) {
//   … });
//
// Every property changes and every callback runs on the main thread (engines post to it).
#pragma once
#include "platform/core/Observable.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class DispatchQueue;
class Player;
class Timer;

inline constexpr const char* kPlayerItemDidPlayToEndTimeNotification =
    "AVPlayerItemDidPlayToEndTimeNotification";
inline constexpr const char* kAudioSessionRouteChangeNotification = "AVAudioSessionRouteChangeNotification";
inline constexpr const char* kAudioSessionRouteChangeReasonKey = "AVAudioSessionRouteChangeReasonKey";

// Reasons of a route change (the value under kAudioSessionRouteChangeReasonKey, an int64_t).
enum AudioSessionRouteChangeReason : int64_t {
    RouteChangeReasonUnknown = 0,
    RouteChangeReasonNewDeviceAvailable = 1,
    RouteChangeReasonOldDeviceUnavailable = 2,
    RouteChangeReasonCategoryChange = 3,
    RouteChangeReasonOverride = 4,
    RouteChangeReasonWakeFromSleep = 6,
    RouteChangeReasonNoSuitableRouteForCategory = 7,
    RouteChangeReasonRouteConfigurationChange = 8,
};
// Posts the route-change notification on the default centre (what the device would do when
// headphones are pulled out: reason 2).
void postAudioRouteChange(int64_t reason);

enum class PlayerItemStatus { Unknown, ReadyToPlay, Failed };

struct TimeRange {
    double start = 0;
    double duration = 0;
    bool operator==(const TimeRange&) const = default;
};

// A duration as the item reports it: NaN, infinite, zero or negative mean "unknown".
inline std::optional<double> knownDuration(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return std::nullopt;
    return seconds;
}

class PlayerItem : public std::enable_shared_from_this<PlayerItem> {
public:
    virtual ~PlayerItem();
    const std::string& url() const { return url_; }

    Observable<PlayerItemStatus>& status() { return status_; }
    PlayerItemStatus statusValue() const { return status_.get(); }
    Observable<std::vector<TimeRange>>& loadedTimeRanges() { return loadedTimeRanges_; }
    Observable<bool>& playbackBufferEmpty() { return bufferEmpty_; }
    Observable<bool>& playbackLikelyToKeepUp() { return likelyToKeepUp_; }
    // Nothing while unknown (not loaded yet, a live stream, or a NaN/zero duration).
    std::optional<double> duration() const { return duration_; }
    // The same in seconds, NaN when unknown (what a player view divides by).
    double durationSeconds() const { return duration_.value_or(std::nan("")); }
    const std::optional<std::string>& error() const { return error_; }
    Size presentationSize() const { return presentationSize_; }

    virtual double currentTime() const = 0;
    // Seeks so that playback resumes within [t − before, t + after]. The completion runs on main
    // with true when the seek finished, false when it was refused (item not ready, t outside
    // [0, duration] or not a number) or superseded by a later seek or cancelPendingSeeks().
    virtual void seekToTime(double t, double toleranceBefore, double toleranceAfter,
                            std::function<void(bool finished)> completion) = 0;
    void seekToTime(double t, std::function<void(bool finished)> completion = nullptr) {
        seekToTime(t, 0, 0, std::move(completion));
    }
    virtual void cancelPendingSeeks() = 0;
    // Stops loading (the asset's cancelLoading); the item fails if it was not ready yet.
    virtual void cancelLoading() = 0;

protected:
    explicit PlayerItem(std::string url) : url_(std::move(url)) {}
    // Engine side (main thread). The rate is 0 while paused.
    virtual void applyRate(double rate) = 0;
    virtual void applyMuted(bool muted) { (void)muted; }

    void setReady(double durationSeconds, Size presentationSize);
    void setFailed(std::string error);
    void setBuffer(bool empty, bool likelyToKeepUp);
    void setLoadedRange(TimeRange range);
    // Posts the end notification and tells the player (main thread).
    void reachedEnd();
    void showFrame(std::shared_ptr<Image> frame);
    std::shared_ptr<Player> player() const { return player_.lock(); }
    // The player fires its time observers after a seek and at the end.
    void timeJumped();

private:
    friend class Player;
    std::string url_;
    Observable<PlayerItemStatus> status_{PlayerItemStatus::Unknown};
    Observable<std::vector<TimeRange>> loadedTimeRanges_;
    Observable<bool> bufferEmpty_{true};
    Observable<bool> likelyToKeepUp_{false};
    std::optional<double> duration_;
    std::optional<std::string> error_;
    Size presentationSize_;
    std::weak_ptr<Player> player_;
};

class PlayerLayer;

class Player : public std::enable_shared_from_this<Player> {
public:
    static std::shared_ptr<Player> create(std::shared_ptr<PlayerItem> item = nullptr);
    ~Player();

    void play() { setRate(defaultRate_); }
    void pause() { setRate(0); }
    double rate() const { return rate_; }
    // A non-zero rate plays at that speed (and becomes the rate play() uses); 0 pauses.
    void setRate(double rate);
    bool isMuted() const { return muted_; }
    void setMuted(bool muted);

    std::shared_ptr<PlayerItem> currentItem() const { return item_; }
    void replaceCurrentItem(std::shared_ptr<PlayerItem> item);
    double currentTime() const { return item_ ? item_->currentTime() : 0; }
    void seekToTime(double t, double toleranceBefore, double toleranceAfter,
                    std::function<void(bool)> completion) {
        if (item_) item_->seekToTime(t, toleranceBefore, toleranceAfter, std::move(completion));
    }

    // Calls `fn(current time)` every `interval` seconds of playback on `queue` (main when null),
    // and whenever playback starts, stops or jumps (a seek, the end). Held until removed.
    using TimeObserverToken = uint64_t;
    TimeObserverToken addPeriodicTimeObserverForInterval(double interval,
                                                         std::shared_ptr<DispatchQueue> queue,
                                                         std::function<void(double)> fn);
    void removeTimeObserver(TimeObserverToken token);
    size_t timeObserverCount() const { return observers_.size(); }

private:
    friend class PlayerItem;
    friend class PlayerLayer;
    Player() = default;
    struct TimeObserver {
        TimeObserverToken token;
        double interval;
        std::shared_ptr<DispatchQueue> queue;
        std::function<void(double)> fn;
        std::shared_ptr<Timer> timer;
    };
    void rearmObservers(bool fireNow);
    void armObserver(TimeObserver& o);
    std::vector<TimeObserver>::iterator findObserver(TimeObserverToken token);
    void fireObserver(TimeObserverToken token);
    void itemReachedEnd();
    void deliverFrame(const std::shared_ptr<Image>& frame);

    std::shared_ptr<PlayerItem> item_;
    double rate_ = 0;
    double defaultRate_ = 1;
    bool muted_ = false;
    std::vector<TimeObserver> observers_;
    TimeObserverToken nextToken_ = 1;
    std::vector<std::weak_ptr<PlayerLayer>> layers_;
};

enum class VideoGravity { ResizeAspect, ResizeAspectFill, Resize };

// The video layer: shows the latest frame of its player's item as its contents.
class PlayerLayer : public Layer {
public:
    static std::shared_ptr<PlayerLayer> create(std::shared_ptr<Player> player);
    std::shared_ptr<Player> player() const { return player_; }
    VideoGravity videoGravity = VideoGravity::ResizeAspect;
    // Where the picture lies in the layer (layer coordinates) under the gravity; empty before
    // the first frame.
    Rect videoRect() const;
    uint64_t framesShown() const { return framesShown_; }

private:
    friend class Player;
    std::shared_ptr<Player> player_;
    uint64_t framesShown_ = 0;
};

}  // namespace platform
