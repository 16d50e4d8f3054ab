/*
 * Produces 720 × 1280 BGRA frames and pushes them through filters to an output. A capture thread
 * or a direct caller enters captureFrame(), which draws a picture from the video file or the
 * synthetic scene, mirrors it if asked, runs the filters in order and presents the result.
 * Separate mutexes cover the chain, the frame being made and the thread's state, so the chain can
 * be changed while a frame is in progress. Settings such as rate, position and orientation are
 * atomics picked up by later frames.
 */
#include "platform/av/CameraPipeline.h"

#include "platform/av/CameraDevices.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/Thread.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace platform {

namespace {

struct Globals {
    std::mutex mu;
    bool automatic = true;
    std::string sourceFile;
    std::weak_ptr<PipelineCamera> lastStarted;
};

Globals& globals() {
    static Globals g;
    return g;
}

bool hasCamera(CameraPosition position) {
    const bool front = position == CameraPosition::Front;
    for (const auto& device : cameraDevices())
        if (device.front == front) return true;
    return false;
}

// Reverses whole 32-bit pixels, so the B, G, R, A order within a pixel survives; reversing bytes
// would put alpha first. Padding beyond width pixels stays in place.
void mirrorRows(uint8_t* bgra, int width, int height, int stride) {
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(bgra + size_t(y) * size_t(stride));
        std::reverse(row, row + width);
    }
}

}  // namespace

// ---- The raw output ---------------------------------------------------------------------------

CameraRawOutput::CameraRawOutput(int width, int height) : width_(width), height_(height) {}

void CameraRawOutput::setNewFrameAvailableBlock(std::function<void()> block) {
    std::lock_guard lock(blockMu_);
    block_ = std::move(block);
}

void CameraRawOutput::lockFramebufferForReading() {
    frameMu_.lock();
}

// Takes no lock itself: the caller holds the framebuffer lock while using the pointer, because
// present() overwrites and may reallocate the buffer.
const uint8_t* CameraRawOutput::rawBytesForImage() const {
    return frame_.empty() ? nullptr : frame_.data();
}

void CameraRawOutput::unlockFramebufferAfterReading() {
    frameMu_.unlock();
}

void CameraRawOutput::present(const uint8_t* bgra) {
    {
        std::lock_guard lock(frameMu_);
        frame_.assign(bgra, bgra + size_t(bytesPerRow()) * size_t(height_));
    }
    // The block is copied and then called with neither mutex held, so it can lock the framebuffer
    // or replace itself; both mutexes are non-recursive and would deadlock otherwise.
    std::function<void()> block;
    {
        std::lock_guard lock(blockMu_);
        block = block_;
    }
    if (block) block();
}

// ---- Frames from a video file -------------------------------------------------------------------

struct PipelineCamera::FileSource {
    explicit FileSource(std::string path) : path(std::move(path)) { open(); }
    ~FileSource() { close(); }

    // A failure ends in close(), which leaves decoder null; next() takes that as having no
    // pictures.
    void open() {
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0) {
            logWarn("camera", "cannot read the camera's source file {}", path);
            return close();
        }
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* codec =
            stream >= 0 ? avcodec_find_decoder(format->streams[stream]->codecpar->codec_id) : nullptr;
        if (!codec) return close();
        decoder = avcodec_alloc_context3(codec);
        if (avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) < 0 ||
            avcodec_open2(decoder, codec, nullptr) < 0)
            return close();
        picture = av_frame_alloc();
        packet = av_packet_alloc();
    }
    // Works on a partly opened source too, since these FFmpeg calls accept null. The others reset
    // their pointer themselves, but sws_freeContext() gets only a copy, hence the assignment.
    void close() {
        sws_freeContext(scaler);
        scaler = nullptr;
        av_packet_free(&packet);
        av_frame_free(&picture);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }

    // The next picture (from the start again after the end); false when the file gives none.
    bool next() {
        if (!decoder) return false;
        for (int attempts = 0; attempts < 100000; ++attempts) {
            // Ask the decoder first: one packet may yield no picture or several, so packets are
            // read only when no picture is waiting.
            if (avcodec_receive_frame(decoder, picture) == 0) return true;
            const int rc = av_read_frame(format, packet);
            if (rc < 0) {
                if (rewound) return false;  // a file without a decodable picture
                // Set at the end of the file and cleared when the decoder accepts a packet, so two
                // ends with no accepted packet between them give up. The attempts limit covers
                // files whose packets are accepted but never yield a picture.
                rewound = true;
                avcodec_flush_buffers(decoder);
                av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
                continue;
            }
            if (packet->stream_index == stream) {
                if (avcodec_send_packet(decoder, packet) == 0) rewound = false;
            }
            av_packet_unref(packet);
        }
        return false;
    }

    // Each call consumes one picture whatever the file's own rate: a 25 fps file drawn at 30 fps
    // plays 1.2 times as fast. Scaling ignores the aspect ratio.
    bool draw(uint8_t* bgra, int width, int height, int stride) {
        if (!next()) return false;
        scaler =
            sws_getCachedContext(scaler, picture->width, picture->height, AVPixelFormat(picture->format),
                                 width, height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) return false;
        uint8_t* planes[4] = {bgra, nullptr, nullptr, nullptr};
        int strides[4] = {stride, 0, 0, 0};
        sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, planes, strides);
        return true;
    }

    std::string path;
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    bool rewound = false;
};

// ---- The camera ---------------------------------------------------------------------------------

std::shared_ptr<PipelineCamera> PipelineCamera::create(const std::string& sessionPreset,
                                                       CameraPosition position) {
    if (sessionPreset != kCaptureSessionPreset1280x720 || !hasCamera(position)) return nullptr;
    return std::shared_ptr<PipelineCamera>(new PipelineCamera(position));
}

PipelineCamera::PipelineCamera(CameraPosition position) : position_(position) {
    std::string file;
    {
        std::lock_guard lock(globals().mu);
        // Read once here, so a later setSourceFile() affects only cameras created after it.
        file = globals().sourceFile;
    }
    if (!file.empty()) file_ = std::make_unique<FileSource>(file);
}

PipelineCamera::~PipelineCamera() {
    stopThread();
}

void PipelineCamera::setAutomaticFrames(bool on) {
    std::lock_guard lock(globals().mu);
    globals().automatic = on;
}

void PipelineCamera::setSourceFile(std::string path) {
    std::lock_guard lock(globals().mu);
    globals().sourceFile = std::move(path);
}

std::shared_ptr<PipelineCamera> PipelineCamera::lastStarted() {
    std::lock_guard lock(globals().mu);
    return globals().lastStarted.lock();
}

void PipelineCamera::setOutputImageOrientation(CameraOrientation orientation) {
    orientation_ = orientation;
}

void PipelineCamera::setFrameRate(int fps) {
    if (fps >= 1 && fps <= 60) fps_ = fps;
}

bool PipelineCamera::isFrontFacingCameraPresent() const {
    return hasCamera(CameraPosition::Front);
}

void PipelineCamera::rotateCamera() {
    const auto other = position_ == CameraPosition::Front ? CameraPosition::Back : CameraPosition::Front;
    if (hasCamera(other)) position_ = other;
}

void PipelineCamera::startCameraCapture() {
    bool automatic;
    {
        std::lock_guard lock(globals().mu);
        globals().lastStarted = weak_from_this();
        automatic = globals().automatic;
    }
    // A second start while capturing stops here; assigning over a thread that is still joinable
    // would terminate the process.
    if (capturing_.exchange(true)) return;
    paused_ = false;
    if (!automatic) return;
    std::lock_guard lock(threadMu_);
    threadStop_ = false;
    thread_ = startThread("camera.capture", [this] { run(); });
}

void PipelineCamera::stopCameraCapture() {
    if (!capturing_.exchange(false)) return;
    stopThread();
}

void PipelineCamera::stopThread() {
    // The handle is moved out under the lock and joined after releasing it, because run() needs
    // threadMu_ to see the flag and finish.
    std::thread thread;
    {
        std::lock_guard lock(threadMu_);
        threadStop_ = true;
        thread = std::move(thread_);
    }
    threadCv_.notify_all();
    // A new-frame block or filter may stop the camera from the capture thread, which cannot join
    // itself, so it is detached.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
    else if (thread.joinable())
        thread.detach();
}

void PipelineCamera::pauseCameraCapture() {
    paused_ = true;
}

void PipelineCamera::resumeCameraCapture() {
    {
        // Changing the flag under the mutex keeps run() from missing the wake-up between testing
        // paused_ and going to sleep.
        std::lock_guard lock(threadMu_);
        paused_ = false;
    }
    threadCv_.notify_all();
}

void PipelineCamera::run() {
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lock(threadMu_);
    while (!threadStop_) {
        if (paused_) {
            threadCv_.wait(lock, [this] { return threadStop_ || !paused_; });
            next = std::chrono::steady_clock::now();
            continue;
        }
        if (threadCv_.wait_until(lock, next, [this] { return threadStop_; })) break;
        // At 30 fps the step is 33333 µs. If the frame due at 0 takes 80 ms, the one due at 33 ms
        // starts at once, and the tick after it, 67 ms, is already past, so it is moved to 80 ms.
        next += std::chrono::microseconds(1000000 / std::max(1, fps_.load()));
        // Behind by more than a frame (a loaded machine): drop the missed ticks instead of racing.
        if (next < std::chrono::steady_clock::now()) next = std::chrono::steady_clock::now();
        // Released while the frame is made, so stopThread() and resumeCameraCapture() can take the
        // mutex meanwhile, also from the new-frame block.
        lock.unlock();
        captureFrame();
        lock.lock();
    }
}

void PipelineCamera::addFilter(std::shared_ptr<CameraFilter> filter) {
    std::lock_guard lock(chainMu_);
    if (filter) filters_.push_back(std::move(filter));
}

void PipelineCamera::setOutput(std::shared_ptr<CameraRawOutput> output) {
    std::lock_guard lock(chainMu_);
    output_ = std::move(output);
}

void PipelineCamera::removeAllTargets() {
    std::lock_guard lock(chainMu_);
    filters_.clear();
    output_.reset();
}

void PipelineCamera::render(uint8_t* bgra, const FrameCode& code) {
    const auto orientation = orientation_.load();
    const bool landscape =
        orientation == CameraOrientation::LandscapeLeft || orientation == CameraOrientation::LandscapeRight;
    // Read once, so the picture and the choice of mirror flag agree even if rotateCamera() runs in
    // between.
    const bool back = position_ == CameraPosition::Back;
    const int stride = kOutputWidth * 4;
    if (!file_ || !file_->draw(bgra, kOutputWidth, kOutputHeight, stride)) {
        // File pictures ignore orientation and position; a file that gives no picture yields
        // zeroed pixels, not the scene.
        if (file_)
            std::memset(bgra, 0, size_t(stride) * kOutputHeight);
        else
            CameraScene::draw(bgra, kOutputWidth, kOutputHeight, stride, landscape, back, code);
    }
    if (back ? mirrorBack_.load() : mirrorFront_.load())
        mirrorRows(bgra, kOutputWidth, kOutputHeight, stride);
}

bool PipelineCamera::captureFrame() {
    if (!capturing_ || paused_) return false;
    // Held through the output's block as well, so that block must not call captureFrame() on the
    // same camera.
    std::lock_guard process(processMu_);
    std::vector<std::shared_ptr<CameraFilter>> filters;
    std::shared_ptr<CameraRawOutput> output;
    {
        std::lock_guard lock(chainMu_);
        filters = filters_;
        output = output_;
    }
    const size_t bytes = size_t(kOutputWidth) * 4 * kOutputHeight;
    frame_.resize(bytes);
    // Numbers rise only for frames actually made; a clock reading of 12.3456 becomes 12346 ms.
    const FrameCode code{frameNumber_.fetch_add(1), std::llround(Clock::shared().monotonic() * 1000)};
    render(frame_.data(), code);
    for (const auto& filter : filters) {
        scratch_.resize(bytes);
        filter->processFrame(frame_.data(), scratch_.data(), kOutputWidth, kOutputHeight, kOutputWidth * 4);
        // The filter's result becomes the next filter's input without a copy, and frame_ holds the
        // final picture even with no filters.
        frame_.swap(scratch_);
    }
    // Outside the chain's lock: the application's callback may change the chain.
    if (output) output->present(frame_.data());
    return true;
}

}  // namespace platform
