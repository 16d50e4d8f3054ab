// The public interface of the media session, reached through OrviSDKManager::getMediaManager: what
// the room framework, the media facade, the client foundation and the SDK's own managers call.
// Receipts answer on the main thread; their error texts are SDK error texts.
#pragma once

#include "media/Stream.h"
#include "media/V3_StreamStatus.h"
#include "sdk/Manager.h"
#include "sdk/ReceiptDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class View;
}

class MediaManagerDelegate : public virtual ManagerDelegate {
public:
    using StreamReceipt = std::shared_ptr<Receipt<Stream>>;
    using ViewReceipt = std::shared_ptr<Receipt<std::shared_ptr<platform::View>>>;
    using StatusIdReceipt = std::shared_ptr<Receipt<std::string>>;

    // The media namespace set on OrviSDK at start-up, or "orvi" when none was set.
    virtual std::string getNamespace() const = 0;
    // The engine's version text; "" while no engine runs.
    virtual std::string getVersion() const = 0;
    // The engine's user id text; handed to the engine when it runs.
    virtual void setUserId(const std::string& userId) = 0;
    // Stops and releases the engine (on the main queue); streams are not stopped.
    virtual void destroy() = 0;

    // Publishing: success passes a Stream (aid, vid, view of the local picture).
    virtual void startPulish(int32_t contentType, int32_t cameraId, bool hasVideo, bool hasAudio,
                             const std::string& idExtend, int32_t width, int32_t height, int32_t maxBitrate,
                             int32_t maxFramerate, StreamReceipt receipt) = 0;
    // Stops the only published stream; with none or several, does nothing and answers nothing.
    virtual void stopPulish(ViewReceipt receipt) = 0;
    virtual bool isPublish() const = 0;
    // Announces a published stream again as the member's room status; success passes the status id.
    virtual void addPublishStatus(int64_t aid, int64_t vid, StatusIdReceipt receipt) = 0;
    virtual std::vector<Stream> getPublishStreamArr() const = 0;

    // Controls of a published stream, named by its video or audio id.
    virtual void switchCamera(int64_t vid) = 0;
    virtual void changeCaptureRotate(int64_t vid, int32_t rotate) = 0;
    virtual void enableMicMute(int64_t aid, bool mute) = 0;
    virtual bool stopAudioPublish(int64_t aid) = 0;
    virtual bool startAudioPublish(int64_t aid) = 0;
    virtual bool stopVideoPublish(int64_t vid) = 0;
    virtual bool startVideoPublish(int64_t vid) = 0;

    // Playing: success passes the render view (std::shared_ptr<platform::View>).
    virtual void startPlay(int64_t aid, int64_t vid, bool hasVideo, bool hasAudio, ViewReceipt receipt) = 0;
    virtual void stopPlay(int64_t aid, int64_t vid, ViewReceipt receipt) = 0;
    virtual bool isPlay(int64_t aid, int64_t vid) const = 0;
    virtual std::vector<Stream> getPlayStreamArr() const = 0;
    virtual std::shared_ptr<V3_StreamStatus> getPlayStreamStatus(const std::string& key) const = 0;
    // The published or played stream that uses this engine stream id.
    virtual std::optional<Stream> getStreamByStreamId(int32_t streamId) const = 0;

    // Recovery after a lost server connection (ids: the publish's, or the play's local ids).
    virtual void rePublish(int64_t aid, int64_t vid, int32_t mediaType) = 0;
    virtual void rePlay(int64_t aid, int64_t vid, int32_t mediaType) = 0;
};
