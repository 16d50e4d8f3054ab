// The real player item: FFmpeg (libavformat, libavcodec, libswresample, libswscale) opening
// files and http(s) addresses, HLS included. One worker thread per item demuxes into a packet
// queue and decodes what falls due on the media clock (real time × the player's rate); an empty
// queue before the end stalls the clock (buffer empty), a queue holding `keepUpSeconds` or the
// end of input resumes it (likely to keep up). Seeks use avformat_seek_file inside the tolerance
// window and land on the first frame at or after (target − tolerance before). Every state change
// is posted to the main loop; the latest due video frame becomes the player layer's contents;
// audio goes to a null sink, or to a WAV file (16-bit stereo 48 kHz). Releasing the item stops and
// joins the worker and frees every FFmpeg object.
#pragma once
#include "platform/av/Player.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace platform {

struct FfmpegPlayerOptions {
    std::string wavPath;            // empty: null sink
    double bufferAheadSeconds = 2;  // how far ahead of the clock the queue is filled
    double keepUpSeconds = 0.5;     // queued media that ends a stall
    bool showVideo = true;          // convert due frames for the layer
};

class FfmpegPlayerItem : public PlayerItem {
public:
    static std::shared_ptr<FfmpegPlayerItem> create(std::string url, FfmpegPlayerOptions options = {});
    ~FfmpegPlayerItem() override;

    double currentTime() const override;
    void seekToTime(double t, double toleranceBefore, double toleranceAfter,
                    std::function<void(bool)> completion) override;
    void cancelPendingSeeks() override;
    void cancelLoading() override;

    // Statistics (any thread).
    uint64_t decodedVideoFrames() const;
    uint64_t audioSamplesOut() const;  // per channel

    struct Engine;

private:
    FfmpegPlayerItem(std::string url, FfmpegPlayerOptions options);
    void applyRate(double rate) override;
    void applyMuted(bool muted) override;
    void finishSeek(uint64_t id, bool ok);
    std::shared_ptr<Engine> engine_;
};

}  // namespace platform
