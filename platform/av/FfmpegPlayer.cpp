/*
 * Plays one media address per item on a worker thread that opens it and then loops: take over the
 * requested rate and seek, read packets ahead, decode the due ones, show the newest frame, publish
 * the state, sleep. The main thread hands over rate, mute and seek under Engine::mu, and cv wakes
 * the worker; position and the counters come back as atomics, other results as jobs posted to the
 * main loop. Decoder state and the clock fields have no lock and belong to the worker while it
 * runs. The owner must be set before the worker starts, and the worker joined before the engine is
 * freed.
 */
#include "platform/av/FfmpegPlayer.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/av/FfmpegLibraries.h"
#include "platform/av/WavFile.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Thread.h"

namespace platform {

namespace {

constexpr std::string_view kFfmpegPlayerTag = "Player";
constexpr int kOutRate = 48000;

// The steady clock does not jump when the system time is set, so neither does a playback position
// computed from it.
double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string avError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// Accepts an absolute path or one of three schemes in any letter case ("HTTPS" is lowered to
// "https"). The "://" is required, so "file:/a.wav" is refused.
bool supportedAddress(const std::string& url) {
    if (!url.empty() && url[0] == '/') return true;
    auto colon = url.find("://");
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https" || scheme == "file";
}

// The queue owns the packet: whoever takes an entry out must free pkt, as decode() does for a
// played one and doSeek() and release() do for dropped ones.
struct Queued {
    AVPacket* pkt;
    double time;  // seconds from the media's start
};

}  // namespace

struct FfmpegPlayerItem::Engine : std::enable_shared_from_this<Engine> {
    std::string url;
    FfmpegPlayerOptions options;
    std::weak_ptr<PlayerItem> owner;

    // Shared with the main thread.
    std::mutex mu;
    std::condition_variable cv;
    // Goes from false to true once and is never cleared; a stopped engine cannot be started again.
    std::atomic<bool> stop{false};
    double rate = 0;
    bool muted = false;
    struct SeekRequest {
        double t, before, after;
        uint64_t id;
    };
    // A single slot: a newer request overwrites one the worker has not taken yet.
    std::optional<SeekRequest> seek;
    uint64_t seekId = 0;
    std::function<void(bool)> seekCompletion;  // main thread only
    std::atomic<double> position{0};
    std::atomic<uint64_t> videoFrames{0};
    std::atomic<uint64_t> audioSamples{0};
    std::thread worker;

    // Worker only.
    AVFormatContext* fmt = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1, audioIndex = -1;
    SwrContext* swr = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* shown = nullptr;  // latest due video frame, not yet converted
    bool haveShown = false;
    std::deque<Queued> queue;
    bool eof = false, drained = false, ended = false, stalled = false;
    bool watchReads = false;  // the play loop waits in a read: the interrupt callback watches the buffer
    // Furthest packet end seen since opening. Unlike readEnd it survives seeks, because it serves
    // as the end of the media once input runs out.
    double endTime = 0;
    double readEnd = 0;  // media time up to which packets have been read since the last seek
    double startOffset = 0;
    double anchorPos = 0, anchorTime = 0, anchorRate = 0;
    double landing = -1;  // after a seek: frames before this time are dropped
    // Time of the first frame kept after a seek: a video frame if the item has video, else an
    // audio frame. doSeek() reads until this is set.
    std::optional<double> landedAt;
    // Empty until the first report, so the first buffer state is published whatever it is.
    std::optional<bool> lastEmpty, lastKeepUp;
    double lastRangeEnd = -1;
    std::unique_ptr<WavWriter> wav;

    ~Engine() { release(); }

    template <class F>
    void toMain(F fn) {
        // The job holds the item weakly. The worker therefore never owns a reference whose release
        // would run the item's destructor, and its join, on the worker itself; jobs that arrive
        // after the item is gone do nothing.
        RunLoop::main().post([weak = owner, fn = std::move(fn)]() mutable {
            if (auto item = weak.lock()) fn(static_cast<FfmpegPlayerItem&>(*item));
        });
    }

    // FFmpeg calls this on the worker thread, also while it waits for the network: a read that blocks
    // while the clock runs past the media read so far stalls playback there, as the buffer is dry.
    static int interrupt(void* opaque) {
        auto* e = static_cast<Engine*>(opaque);
        // A nonzero result makes FFmpeg abandon the blocking call, so the destructor's join need
        // not wait for a network timeout.
        if (e->stop.load()) return 1;
        if (e->watchReads && e->anchorRate > 0 && !e->stalled && !e->eof && !e->ended &&
            e->clockNow() >= e->readEnd) {
            e->stall(e->clockNow());
        }
        return 0;
    }

    // Runs at the end of the worker and again from the destructor, so each pointer has to be null
    // afterwards. FFmpeg's free functions that take a pointer's address clear it; sws_freeContext
    // takes the value, hence the explicit reset.
    void release() {
        for (auto& q : queue) av_packet_free(&q.pkt);
        queue.clear();
        av_frame_free(&frame);
        av_frame_free(&shown);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        swr_free(&swr);
        sws_freeContext(sws);
        sws = nullptr;
        avformat_close_input(&fmt);
        wav.reset();
    }

    bool openCodec(int index, AVCodecContext** ctx) {
        const AVCodecParameters* par = fmt->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) return false;
        *ctx = avcodec_alloc_context3(codec);
        if (!*ctx || avcodec_parameters_to_context(*ctx, par) < 0) return false;
        (*ctx)->pkt_timebase = fmt->streams[index]->time_base;
        return avcodec_open2(*ctx, codec, nullptr) >= 0;
    }

    std::optional<std::string> open() {
        if (!supportedAddress(url)) return "unsupported URL: " + url;
        // Checked before any other FFmpeg call, so that a missing library is reported by its own
        // message and not as a failed allocation.
        if (auto failure = ffmpegLoadFailure()) return "cannot open: " + *failure;
        fmt = avformat_alloc_context();
        if (!fmt) return "cannot open: out of memory";
        // Has to be in place before avformat_open_input, which can itself block on the network.
        fmt->interrupt_callback = {&Engine::interrupt, this};
        AVDictionary* opts = nullptr;
        // A local file (the app's own sounds) opens only files; network media only network
        // protocols, so a playlist from a peer cannot name a file on this device.
        const bool local = url[0] == '/' || url.rfind("file:", 0) == 0 || url.rfind("FILE:", 0) == 0;
        av_dict_set(&opts, "protocol_whitelist", local ? "file" : "http,https,tcp,tls,crypto", 0);
        // In microseconds: a network read or write that makes no progress for 15 s fails.
        av_dict_set(&opts, "rw_timeout", "15000000", 0);
        int rc = avformat_open_input(&fmt, url.c_str(), nullptr, &opts);
        // FFmpeg leaves the options it did not use in the dictionary, so it is freed on success
        // and on failure.
        av_dict_free(&opts);
        if (rc < 0) return "cannot open: " + avError(rc);
        // Over the network an MPEG stream's duration would be estimated by reading the end of the
        // file and then the start again before the item is ready; it stays unknown instead.
        if (url.rfind("http", 0) == 0) fmt->skip_estimate_duration_from_pts = 1;
        // Ready after half a second of media, as a platform player is, not after the default five.
        fmt->max_analyze_duration = AV_TIME_BASE / 2;
        rc = avformat_find_stream_info(fmt, nullptr);
        if (rc < 0) return "cannot read stream info: " + avError(rc);
        videoIndex = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        audioIndex = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        // A stream without a decoder counts as absent: a file whose video codec is unknown still
        // plays its sound. Only when neither stream is left does the open fail.
        if (videoIndex >= 0 && !openCodec(videoIndex, &video)) videoIndex = -1;
        if (audioIndex >= 0 && !openCodec(audioIndex, &audio)) audioIndex = -1;
        if (videoIndex < 0 && audioIndex < 0) return "no decodable audio or video stream";
        if (audio) {
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, kOutRate, &audio->ch_layout,
                                    audio->sample_fmt, audio->sample_rate, 0, nullptr) < 0 ||
                swr_init(swr) < 0) {
                return "cannot convert the audio";
            }
        }
        // Containers may start at a nonzero timestamp. With a start of 1.4 s, a packet stamped 3.4
        // s gets the item time 2.0; doSeek() adds the offset back.
        startOffset = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time / double(AV_TIME_BASE) : 0;
        frame = av_frame_alloc();
        shown = av_frame_alloc();
        wav = std::make_unique<WavWriter>(options.wavPath, kOutRate, 2);
        return std::nullopt;
    }

    double packetTime(const AVPacket* p) const {
        int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
        // A packet without any timestamp takes the time of the packet queued before it, so it
        // falls due together with that one.
        if (ts == AV_NOPTS_VALUE) return queue.empty() ? anchorPos : queue.back().time;
        return ts * av_q2d(fmt->streams[p->stream_index]->time_base) - startOffset;
    }

    double frameTime(const AVFrame* f, int index) const {
        int64_t ts = f->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) return clockNow();
        return ts * av_q2d(fmt->streams[index]->time_base) - startOffset;
    }

    double clockNow() const {
        // While paused, stalled or ended the position stands at the anchor. Otherwise it is
        // extrapolated: anchored at 10 s with rate 1.5, two real seconds later it is 13 s.
        if (anchorRate <= 0 || stalled || ended) return anchorPos;
        return anchorPos + (nowSeconds() - anchorTime) * anchorRate;
    }

    // Callers pass a position worked out under the old anchor. Changing anchorRate alone would
    // apply the new rate to time already played and make the position jump.
    void reanchor(double pos, double newRate) {
        anchorPos = pos;
        anchorTime = nowSeconds();
        anchorRate = newRate;
    }

    // Reads one packet into the queue; false at the end of input (or a read error).
    bool readOne() {
        AVPacket* p = av_packet_alloc();
        int rc = av_read_frame(fmt, p);
        if (rc < 0) {
            av_packet_free(&p);
            if (rc != AVERROR_EOF && !stop) logInfo(kFfmpegPlayerTag, "read ended: {}", avError(rc));
            return false;
        }
        if (p->stream_index != videoIndex && p->stream_index != audioIndex) {
            av_packet_free(&p);
            // A packet of another stream, such as subtitles, is dropped but still counts as a
            // successful read, so true does not mean that the queue grew.
            return true;
        }
        double t = packetTime(p);
        double dur = p->duration > 0 ? p->duration * av_q2d(fmt->streams[p->stream_index]->time_base) : 0;
        endTime = std::max(endTime, t + dur);
        readEnd = std::max(readEnd, t + dur);
        queue.push_back({p, t});
        return true;
    }

    void receive(AVCodecContext* ctx, int index) {
        // One packet may yield no frame or several, so the decoder is emptied each time.
        while (avcodec_receive_frame(ctx, frame) >= 0) {
            double t = frameTime(frame, index);
            // Outside a seek landing is -1 and nothing is early. Early frames still have to be
            // decoded, because later ones are predicted from them; they are only not shown or
            // written.
            bool early = landing >= 0 && t < landing;
            if (ctx == video) {
                ++videoFrames;
                if (!early) {
                    if (!landedAt) landedAt = t;
                    // Replaces a frame that has not been presented yet: when several fall due in
                    // one pass, only the newest reaches the screen.
                    av_frame_unref(shown);
                    av_frame_move_ref(shown, frame);
                    haveShown = true;
                }
            } else if (!early) {
                if (videoIndex < 0 && !landedAt) landedAt = t;
                writeAudio();
            }
            av_frame_unref(frame);
        }
    }

    void writeAudio() {
        // An upper bound that includes samples still held in the resampler. For 1024 samples at
        // 44100 Hz about 1115 come out at 48000 Hz; the count really written is n.
        int outCount = swr_get_out_samples(swr, frame->nb_samples);
        if (outCount <= 0) return;
        std::vector<int16_t> out(static_cast<size_t>(outCount) * 2);
        uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
        int n = swr_convert(swr, &dst, outCount, const_cast<const uint8_t**>(frame->extended_data),
                            frame->nb_samples);
        if (n <= 0) return;
        bool mute;
        {
            std::lock_guard lock(mu);
            mute = muted;
        }
        // Muted audio is written as silence, not skipped, so the WAV file keeps its length and
        // timing.
        if (mute) std::fill(out.begin(), out.begin() + n * 2, 0);
        wav->write({out.data(), static_cast<size_t>(n) * 2});
        audioSamples += static_cast<uint64_t>(n);
    }

    void decode(Queued& q) {
        AVCodecContext* ctx = q.pkt->stream_index == videoIndex ? video : audio;
        // EAGAIN means the decoder takes no input until its output has been read. The packet was
        // not consumed, so it is sent again after receive().
        if (avcodec_send_packet(ctx, q.pkt) == AVERROR(EAGAIN)) {
            receive(ctx, q.pkt->stream_index);
            avcodec_send_packet(ctx, q.pkt);
        }
        receive(ctx, q.pkt->stream_index);
        av_packet_free(&q.pkt);
    }

    void drainDecoders() {
        if (drained) return;
        for (auto [ctx, index] : {std::pair{video, videoIndex}, std::pair{audio, audioIndex}}) {
            if (!ctx) continue;
            // A null packet makes the decoder give out the frames it held back for reordering.
            // After that it accepts no packets until avcodec_flush_buffers, which doSeek() calls
            // as it clears drained.
            avcodec_send_packet(ctx, nullptr);
            receive(ctx, index);
        }
        drained = true;
    }

    void presentFrame() {
        if (!haveShown || !options.showVideo) return;
        haveShown = false;
        int w = shown->width, h = shown->height;
        // Reuses the converter while size and pixel format stay the same, and replaces it when the
        // stream changes either.
        sws = sws_getCachedContext(sws, w, h, static_cast<AVPixelFormat>(shown->format), w, h,
                                   AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws) return;
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
        uint8_t* dst[4] = {rgba.data(), nullptr, nullptr, nullptr};
        int stride[4] = {w * 4, 0, 0, 0};
        sws_scale(sws, shown->data, shown->linesize, 0, h, dst, stride);
        auto image = Image::fromPixels(w, h, std::move(rgba));
        if (!image) return;
        toMain([image](FfmpegPlayerItem& item) { item.showFrame(image); });
    }

    void doSeek(const SeekRequest& s) {
        int64_t ts = static_cast<int64_t>((s.t + startOffset) * AV_TIME_BASE);
        int64_t lo = static_cast<int64_t>((s.t - s.before + startOffset) * AV_TIME_BASE);
        int64_t hi = static_cast<int64_t>((s.t + s.after + startOffset) * AV_TIME_BASE);
        // The lower bound is left open because the nearest keyframe may lie well before the
        // tolerance window. The landing time below enforces the window's start while decoding.
        int rc = avformat_seek_file(fmt, -1, INT64_MIN, ts, hi, 0);
        (void)lo;
        if (rc < 0) rc = av_seek_frame(fmt, -1, ts, AVSEEK_FLAG_BACKWARD);
        bool ok = rc >= 0;
        for (auto& q : queue) av_packet_free(&q.pkt);
        queue.clear();
        // Drops reference frames and pending output from the old position, and ends draining. The
        // resampler is initialised again for the same reason, as it holds samples too.
        if (video) avcodec_flush_buffers(video);
        if (audio) avcodec_flush_buffers(audio);
        if (swr) swr_init(swr);
        eof = drained = ended = false;
        readEnd = 0;
        // For a seek to 30 s with 0.5 s tolerance before, landing is 29.5: from a keyframe at 28 s
        // the frames up to 29.5 are decoded and dropped, and the first at or after it sets the
        // position.
        landing = s.t - s.before;
        landedAt.reset();
        // Decode forward until the first frame inside the window appears.
        while (ok && !landedAt && !stop) {
            if (!readOne()) {
                eof = true;
                drainDecoders();
                break;
            }
            if (!queue.empty()) {
                // The queue was emptied above, so its back is the packet just read. It is decoded
                // at once, without waiting for the clock.
                Queued q = queue.back();
                queue.pop_back();
                decode(q);
            }
        }
        landing = -1;
        // If no frame landed, as at the end of input, the position is the target, but not past the
        // furthest media read.
        double pos = landedAt.value_or(std::min(s.t, endTime));
        reanchor(pos, anchorRate);
        position = pos;
        // Makes the next pass of run() publish the loaded range again, even if its end is
        // unchanged.
        lastRangeEnd = -1;
        uint64_t id = s.id;
        presentFrame();
        toMain([id, ok](FfmpegPlayerItem& item) { item.finishSeek(id, ok); });
    }

    // Stops the clock at `pos`, or at the end of the media read so far when the clock ran past it.
    void stall(double pos) {
        // With the anchor at 10 s, media read up to 12 s and the clock at 12.3 s, playback stops
        // at 12 s. The rate is kept, so ending the stall resumes at the same speed.
        reanchor(readEnd > anchorPos ? std::min(pos, readEnd) : pos, anchorRate);
        stalled = true;
        position = std::max(0.0, anchorPos);
        publishBuffer(true, false);
    }

    void publishBuffer(bool empty, bool keepUp) {
        if (lastEmpty == empty && lastKeepUp == keepUp) return;
        lastEmpty = empty;
        lastKeepUp = keepUp;
        toMain([empty, keepUp](FfmpegPlayerItem& item) { item.setBuffer(empty, keepUp); });
    }

    void run() {
        setCurrentThreadName("orvi.player");
        if (auto error = open()) {
            release();
            toMain([e = *error](FfmpegPlayerItem& item) { item.setFailed(e); });
            return;
        }
        double duration =
            fmt->duration != AV_NOPTS_VALUE ? fmt->duration / double(AV_TIME_BASE) : std::nan("");
        Size size = video ? Size{double(video->width), double(video->height)} : Size{};
        toMain([duration, size](FfmpegPlayerItem& item) { item.setReady(duration, size); });

        while (!stop) {
            std::optional<SeekRequest> s;
            double wantRate;
            {
                std::lock_guard lock(mu);
                s = std::move(seek);
                seek.reset();
                wantRate = rate;
            }
            // clockNow() is evaluated before the anchor changes, so the time since the last anchor
            // still counts at the old rate.
            if (wantRate != anchorRate) reanchor(clockNow(), wantRate);
            if (s) doSeek(*s);

            // Fill the queue ahead of the clock.
            double pos = clockNow();
            // Reads until the last queued packet lies bufferAheadSeconds ahead of the clock. The
            // breaks below leave early when something is due, a stall can end, or the main thread
            // wants a seek or another rate.
            while (!eof && !stop && (queue.empty() || queue.back().time - pos < options.bufferAheadSeconds)) {
                watchReads = true;
                if (!readOne()) eof = true;
                watchReads = false;
                // A slow source must not hold up what is already due, nor a stall that can end.
                if (!queue.empty() && queue.front().time <= clockNow()) break;
                if (stalled && !queue.empty() && queue.back().time - anchorPos >= options.keepUpSeconds)
                    break;
                std::lock_guard lock(mu);
                if (seek || rate != anchorRate) break;
            }
            pos = clockNow();
            // The clock runs on after the last packet; at the end of input the position is held at
            // the end of the media.
            if (eof) pos = std::min(pos, endTime);
            // Decode what is due.
            while (!queue.empty() && queue.front().time <= pos + 0.02) {
                Queued q = queue.front();
                queue.pop_front();
                decode(q);
            }
            // Only after the last packet has been decoded: a draining decoder would refuse the
            // ones still queued.
            if (eof && queue.empty()) drainDecoders();
            presentFrame();

            // Buffer state: an empty queue before the end stalls the clock.
            double ahead = queue.empty() ? 0 : queue.back().time - pos;
            if (!stalled && !eof && queue.empty()) {
                stall(pos);
                pos = anchorPos;
            } else if (stalled && (eof || ahead >= options.keepUpSeconds)) {
                stalled = false;
                // Restarts the clock from now, so the real time spent stalled is not counted as
                // played.
                reanchor(anchorPos, anchorRate);
            }
            publishBuffer(!eof && queue.empty(), eof || ahead >= options.keepUpSeconds);
            double loadedEnd = eof ? endTime : (queue.empty() ? pos : queue.back().time);
            // Reported in steps of at least 0.25 s so that single packets do not flood the main
            // loop. At the end of input the exact end is always reported.
            if (loadedEnd - lastRangeEnd >= 0.25 || (eof && loadedEnd != lastRangeEnd)) {
                lastRangeEnd = loadedEnd;
                double from = anchorPos;
                toMain([from, loadedEnd](FfmpegPlayerItem& item) {
                    item.setLoadedRange({from, std::max(0.0, loadedEnd - from)});
                });
            }
            position = std::max(0.0, pos);

            // Waits for drained, so the last frames are out before the end is announced. Only
            // doSeek() clears ended: setting a rate afterwards leaves the position at the end
            // until a seek.
            if (!ended && drained && anchorRate > 0 && pos >= endTime) {
                ended = true;
                reanchor(endTime, anchorRate);
                position = endTime;
                toMain([](FfmpegPlayerItem& item) { item.reachedEnd(); });
            }
            std::unique_lock lock(mu);
            // The timeout paces the loop, 4 ms while playing and 20 ms otherwise. It also bounds
            // the delay when stop is set without the mutex and its notification falls just before
            // the wait.
            cv.wait_for(lock, std::chrono::milliseconds(anchorRate > 0 && !ended ? 4 : 20),
                        [&] { return stop.load() || seek.has_value() || rate != anchorRate; });
        }
        release();
    }
};

std::shared_ptr<FfmpegPlayerItem> FfmpegPlayerItem::create(std::string url, FfmpegPlayerOptions options) {
    std::shared_ptr<FfmpegPlayerItem> item(new FfmpegPlayerItem(std::move(url), std::move(options)));
    // Set before the thread starts, because toMain() reads owner without a lock. The thread gets a
    // plain engine pointer, valid because the destructor joins before engine_ is released.
    item->engine_->owner = item;
    item->engine_->worker = std::thread([e = item->engine_.get()] { e->run(); });
    return item;
}

FfmpegPlayerItem::FfmpegPlayerItem(std::string url, FfmpegPlayerOptions options) : PlayerItem(url) {
    engine_ = std::make_shared<Engine>();
    engine_->url = std::move(url);
    engine_->options = std::move(options);
}

FfmpegPlayerItem::~FfmpegPlayerItem() {
    engine_->stop = true;
    engine_->cv.notify_all();
    if (engine_->worker.joinable()) engine_->worker.join();
}

double FfmpegPlayerItem::currentTime() const {
    return engine_->position.load();
}

uint64_t FfmpegPlayerItem::decodedVideoFrames() const {
    return engine_->videoFrames.load();
}

uint64_t FfmpegPlayerItem::audioSamplesOut() const {
    return engine_->audioSamples.load();
}

void FfmpegPlayerItem::applyRate(double rate) {
    std::lock_guard lock(engine_->mu);
    engine_->rate = rate;
    engine_->cv.notify_all();
}

// No wake-up is needed: writeAudio() reads the flag for each decoded frame.
void FfmpegPlayerItem::applyMuted(bool muted) {
    std::lock_guard lock(engine_->mu);
    engine_->muted = muted;
}

void FfmpegPlayerItem::seekToTime(double t, double before, double after,
                                  std::function<void(bool)> completion) {
    auto d = duration();
    // With an unknown duration no upper limit is checked. A refused seek still answers its
    // completion with false, through the main loop and never from inside this call.
    if (statusValue() != PlayerItemStatus::ReadyToPlay || !std::isfinite(t) || t < 0 || (d && t > *d) ||
        !std::isfinite(before) || !std::isfinite(after) || before < 0 || after < 0) {
        logWarn(kFfmpegPlayerTag, "seek to {} refused", t);
        if (completion) RunLoop::main().post([c = std::move(completion)] { c(false); });
        return;
    }
    // Called before taking the mutex, which it locks itself. It answers an older completion with
    // false and raises seekId: with seek 4 running, the new request becomes 6 and finishSeek(4) is
    // ignored.
    cancelPendingSeeks();
    std::lock_guard lock(engine_->mu);
    engine_->seek = Engine::SeekRequest{t, before, after, ++engine_->seekId};
    engine_->seekCompletion = std::move(completion);
    engine_->cv.notify_all();
}

void FfmpegPlayerItem::finishSeek(uint64_t id, bool ok) {
    std::function<void(bool)> c;
    {
        std::lock_guard lock(engine_->mu);
        if (id != engine_->seekId) return;  // superseded or cancelled
        c = std::move(engine_->seekCompletion);
        engine_->seekCompletion = nullptr;
    }
    timeJumped();
    // Called after the mutex is released, since the completion may start another seek, which locks
    // it again.
    if (c) c(ok);
}

void FfmpegPlayerItem::cancelPendingSeeks() {
    std::function<void(bool)> c;
    {
        std::lock_guard lock(engine_->mu);
        c = std::move(engine_->seekCompletion);
        engine_->seekCompletion = nullptr;
        ++engine_->seekId;  // a seek the worker is running completes unseen
    }
    if (c) RunLoop::main().post([c = std::move(c)] { c(false); });
}

void FfmpegPlayerItem::cancelLoading() {
    if (statusValue() != PlayerItemStatus::Unknown) return;
    engine_->stop = true;
    engine_->cv.notify_all();
}

}  // namespace platform
