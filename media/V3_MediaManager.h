// The media session of the SDK: the one object that owns the media engine for the whole process.
// OrviSDK::init makes it and stores it in the registry's public and secret media slots; the
// connection manager sets the engine's user id through setUserId on every connect.
//
// It turns a publish or play into the media-server lookup, the id allocation, the engine calls and
// the room status "stream"; restores publications and plays after the engine reports a lost
// server; carries the device controls of published streams; and receives the engine's events
// through StreamCallBack, which moves them to the main thread for the fan-out of BaseMediaManager.
//
// Threads: continuations of lookups, id calls and status calls run on the main thread, and so do
// the engine calls of publishing and playing. Plays run one at a time on the play queue, each
// waiting for its main-thread part. Recovery waits and retries on the global queue. Queries, stops
// and device controls may come from any thread: the stream maps share one lock, the queued plays
// another. A shared lock on the engine's use lets `destroy` wait for calls under way.
#pragma once

#include "media/BaseMediaManager.h"
#include "media/MediaManagerDelegate.h"
#include "media/MediaServerBean.h"
#include "media/StatusInfoBean.h"
#include "media/ovrtc_impl.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

struct Status;

namespace platform {
class OperationQueue;
struct Rect;
}  // namespace platform

class V3_MediaManager : public BaseMediaManager,
                        public MediaManagerDelegate,
                        public std::enable_shared_from_this<V3_MediaManager> {
public:
    // Makes the session without touching the engine or any other manager.
    static std::shared_ptr<V3_MediaManager> create();
    ~V3_MediaManager() override;

    // "<aid>_<vid>" in decimal.
    static std::string getStreamKey(int64_t aid, int64_t vid);

    // ---- Engine life --------------------------------------------------------------------------
    // Starts the engine when it is not running (on the main thread, waiting for it elsewhere).
    void start();
    void destroy() override;
    bool isEngineRunning() const { return engineRunning_.load(); }
    void setPlayoutDevice();
    bool isPlayoutDevice() const { return isPlayoutDevice_.load(); }
    void requestAccessForVideo();
    void requestAccessForAudio();

    std::string getNamespace() const override;
    std::string getVersion() const override;
    void setUserId(const std::string& userId) override;
    std::string getUserId() const;
    void setUserName(const std::string& name);
    void setRoomName(const std::string& name);
    void setMediaShouldRecord(bool record);
    bool getMediaShouldRecord() const;
    // The engine message: the JSON text every start, re-publish and re-play hands to the engine.
    std::string getMsg() const;
    static std::shared_ptr<platform::View> createSurfaceView(const platform::Rect& frame);

    // ---- Servers and ids ----------------------------------------------------------------------
    // Success passes the new MediaServerBean (also stored, on the main thread).
    void getMediaServer(std::shared_ptr<Receipt<MediaServerBean>> receipt);
    // Success passes the reply array (platform::Json).
    void markId(int32_t count, const std::string& idExtend, std::shared_ptr<Receipt<platform::Json>> receipt);
    MediaServerBean mediaServerBean() const;

    // ---- Publishing ---------------------------------------------------------------------------
    void startPulish(const std::string& idExtend, StreamReceipt receipt);
    void startPulish(int32_t cameraId, bool hasVideo, bool hasAudio, const std::string& idExtend,
                     StreamReceipt receipt);
    void startPulish(int32_t contentType, int32_t cameraId, bool hasVideo, bool hasAudio,
                     const std::string& idExtend, int32_t width, int32_t height, int32_t maxBitrate,
                     int32_t maxFramerate, StreamReceipt receipt) override;
    void stopPulish(ViewReceipt receipt) override;
    void stopPulish(int64_t aid, int64_t vid, ViewReceipt receipt);
    void addPublishStatus(const std::string& statusExtend, StatusIdReceipt receipt);
    void addPublishStatus(int64_t aid, int64_t vid, StatusIdReceipt receipt) override;
    // The stream a "stream" status announces (its "stream_info"); empty when it has none.
    static Stream getStreamByStatus(const Status& status);
    // The "stream_info" of a status extend text (a JSON object whose member is that record's JSON
    // text), or nothing.
    static std::optional<StatusInfoBean> streamInfoOf(const std::string& statusExtend);
    bool isPublish() const override;
    bool isPublish(int64_t aid, int64_t vid) const;
    std::shared_ptr<V3_StreamStatus> getPublishStreamStatus(const std::string& key) const;
    std::vector<Stream> getPublishStreamArr() const override;

    // ---- Playing ------------------------------------------------------------------------------
    void startPlay(int64_t aid, int64_t vid, ViewReceipt receipt);
    void startPlay(int64_t aid, int64_t vid, bool hasVideo, bool hasAudio, ViewReceipt receipt) override;
    void stopPlay(int64_t aid, int64_t vid, ViewReceipt receipt) override;
    bool isPlay() const;
    bool isPlay(int64_t aid, int64_t vid) const override;
    std::shared_ptr<V3_StreamStatus> getPlayStreamStatus(const std::string& key) const override;
    std::vector<Stream> getPlayStreamArr() const override;
    // The announcement of (aid, vid) among the room's "stream" statuses.
    std::optional<StatusInfoBean> getStatusInfo(int64_t aid, int64_t vid) const;
    std::optional<Stream> getStreamByStreamId(int32_t streamId) const override;
    int32_t getSpeechOutputLevel(int64_t aid, int64_t vid, std::shared_ptr<Receipt<>> receipt);

    // ---- Recovery -----------------------------------------------------------------------------
    void rePublish(int64_t aid, int64_t vid, int32_t mediaType) override;
    void rePlay(int64_t aid, int64_t vid, int32_t mediaType) override;
    bool isPlayByLocalId(int64_t aid, int64_t vid, int32_t mediaType) const;

    // ---- Device controls ----------------------------------------------------------------------
    void switchCamera(int64_t vid) override;
    void changeCaptureRotate(int64_t vid, int32_t rotate) override;
    void loudSpeaker();
    void microSpeaker();
    void setMicVolume(uint32_t volume);
    void setSpeakerVolume(uint32_t volume);
    void enableMicMute(int64_t aid, bool mute) override;
    bool stopAudioPublish(int64_t aid) override;
    bool startAudioPublish(int64_t aid) override;
    bool stopVideoPublish(int64_t vid) override;
    bool startVideoPublish(int64_t vid) override;

    // ---- Live push (no push is made in this system) -------------------------------------------
    bool canLive() const;
    void startLive(const std::string& idExtend, int32_t width, int32_t height, int32_t frame,
                   int32_t orientation, std::shared_ptr<Receipt<>> receipt);
    void startLiveWithUrl(const std::string& url, int32_t width, int32_t height, int32_t frame,
                          int32_t orientation, std::shared_ptr<Receipt<>> receipt);
    void liveMuted(bool muted);
    bool stopLive();

    // Tests: the next publish step of this name after the server accepted ("AveSetVideoSendCodec",
    // "AveStartVideoCapture", "AveSetAudioSendCodec", "AveStartAudioSend") answers -1, once, as an
    // engine that refuses it would.
    void refuseNextPublishStep(std::string step);

private:
    V3_MediaManager();

    struct QueuedPlay;

    // Publishing after the ids arrived (main thread).
    void publishWithIds(int32_t contentType, int32_t cameraId, bool hasVideo, bool hasAudio,
                        const std::string& idExtend, int32_t width, int32_t height, int32_t maxBitrate,
                        int32_t maxFramerate, int64_t aid, int64_t vid, StreamReceipt receipt);
    // The play operation (play queue) and its main-thread part.
    void runPlay(const std::shared_ptr<QueuedPlay>& play);
    void playWithIds(const std::shared_ptr<QueuedPlay>& play, const StatusInfoBean& info, bool playVideo,
                     bool playAudio, int64_t localAid, int64_t localVid);
    std::shared_ptr<QueuedPlay> queuedPlay(int64_t aid, int64_t vid) const;
    // One recovery round after `delaySeconds` (global queue), restarting on the main queue.
    void recover(bool publish, int64_t aid, int64_t vid, int32_t mediaType, int32_t roundsWithoutStatus);
    void retryRecovery(bool publish, int64_t aid, int64_t vid, int32_t mediaType, int32_t roundsWithoutStatus,
                       double delaySeconds);
    // The first published stream whose video id (or audio id) is `id`.
    std::shared_ptr<V3_StreamStatus> publishedBy(int64_t id, bool byVideo) const;
    // Runs `call` on the engine while it runs (-1 otherwise), holding the engine's use.
    template <class F>
    int withEngine(F&& call) {
        std::shared_lock use(engineUse_);
        return engineRunning_ ? call() : -1;
    }
    // A publish step: withEngine, unless a test refuses the step.
    template <class F>
    int publishStep(const char* step, F&& call) {
        {
            std::lock_guard lock(mu_);
            if (refusedPublishStep_ == step) {
                refusedPublishStep_.clear();
                return -1;
            }
        }
        return withEngine(std::forward<F>(call));
    }

    std::atomic<bool> engineRunning_{false};
    std::atomic<bool> isPlayoutDevice_{false};
    std::shared_mutex engineUse_;  // shared by engine calls, exclusive for the engine's end
    ovrtc_impl ave_;

    mutable std::mutex mu_;  // the maps, the server lists and the names
    std::map<std::string, std::shared_ptr<V3_StreamStatus>> publishMap_;
    std::map<std::string, std::string> publishStatusMap_;
    std::map<std::string, std::shared_ptr<V3_StreamStatus>> playMap_;
    std::string refusedPublishStep_;  // tests (refuseNextPublishStep)
    MediaServerBean mediaServerBean_;
    std::string mediaUserId_;
    std::string mediaUserName_;
    std::string mediaRoomName_;
    bool mediaShouldRecord_ = false;

    mutable std::mutex playMu_;  // the queued plays
    std::vector<std::shared_ptr<QueuedPlay>> shouldPlaySet_;
    std::shared_ptr<platform::OperationQueue> playStreamQueue_;

    bool isLive_ = false;  // a live push never starts in this system
};
