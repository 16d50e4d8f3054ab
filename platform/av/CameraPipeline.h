// The camera pipeline of the stand-in platform: a pipeline camera that films the synthetic scene
// (CameraScene.h) or the pictures of a video file, optional filters, and a raw BGRA output whose
// new-frame callback hands each processed frame to the application.
//
// Output: the camera runs at a session preset of 1280 × 720 and its output is the fixed
// 720 × 1280 portrait picture. The output orientation decides what is drawn into it, as the
// platform does: portrait (and upside down) draws the portrait scene upright; landscape left or
// right draws the landscape scene, stretched anamorphically into the portrait picture. The front
// camera's output is mirrored horizontally when asked (as a selfie preview is).
//
// Frames: while capturing (and not paused) a thread "camera.capture" makes one frame every
// 1/frame rate seconds of real time and runs the chain on it (the platform's processing thread).
// With automatic frames off (tests), no thread runs and captureFrame() makes one frame on the
// calling thread. Each frame's code carries its number (0, 1, 2 … per camera) and the capture
// time on platform::Clock's monotonic scale in milliseconds.
#pragma once

#include "platform/av/CameraScene.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

inline constexpr const char* kCaptureSessionPreset1280x720 = "AVCaptureSessionPreset1280x720";

enum class CameraPosition { Front, Back };
enum class CameraOrientation { Portrait, PortraitUpsideDown, LandscapeRight, LandscapeLeft };

// One processing step of the chain: reads a BGRA picture, writes one of the same size.
class CameraFilter {
public:
    virtual ~CameraFilter() = default;
    // `in` and `out` do not overlap; both have rows of `stride` bytes.
    virtual void processFrame(const uint8_t* in, uint8_t* out, int width, int height, int stride) = 0;
};

// The end of the chain: the latest frame as BGRA bytes, locked while the application reads it.
class CameraRawOutput {
public:
    CameraRawOutput(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    int bytesPerRow() const { return width_ * 4; }

    // Called on the processing thread after each new frame.
    void setNewFrameAvailableBlock(std::function<void()> block);
    void lockFramebufferForReading();
    // The frame's bytes, or none before the first frame; valid while locked.
    const uint8_t* rawBytesForImage() const;
    void unlockFramebufferAfterReading();

    // The pipeline hands a frame over (copied).
    void present(const uint8_t* bgra);

private:
    int width_, height_;
    std::mutex frameMu_;
    std::mutex blockMu_;
    std::vector<uint8_t> frame_;
    std::function<void()> block_;
};

class PipelineCamera : public std::enable_shared_from_this<PipelineCamera> {
public:
    // None when the preset is not 1280 × 720 or the platform has no camera at that position.
    static std::shared_ptr<PipelineCamera> create(const std::string& sessionPreset, CameraPosition position);
    ~PipelineCamera();
    PipelineCamera(const PipelineCamera&) = delete;
    PipelineCamera& operator=(const PipelineCamera&) = delete;

    // Tests: whether started cameras make their own frames on a thread (default true).
    static void setAutomaticFrames(bool on);
    // Tests: frames come from this video file (scaled to the output, looping), or from the
    // synthetic scene when empty (default). A file that cannot be read gives black frames.
    static void setSourceFile(std::string path);
    // The camera that started capturing last and still exists (tests reach the engine's camera).
    static std::shared_ptr<PipelineCamera> lastStarted();

    void setOutputImageOrientation(CameraOrientation orientation);
    CameraOrientation outputImageOrientation() const { return orientation_; }
    void setHorizontallyMirrorFrontFacingCamera(bool on) { mirrorFront_ = on; }
    void setHorizontallyMirrorRearFacingCamera(bool on) { mirrorBack_ = on; }
    // Frames per second, 1 … 60 (others are ignored).
    void setFrameRate(int fps);
    int frameRate() const { return fps_; }
    CameraPosition cameraPosition() const { return position_; }
    bool isFrontFacingCameraPresent() const;
    // Switches to the camera at the other position when the platform has one.
    void rotateCamera();

    void startCameraCapture();
    void stopCameraCapture();
    void pauseCameraCapture();
    void resumeCameraCapture();
    bool isCapturing() const { return capturing_; }
    bool isPaused() const { return paused_; }

    // The chain: camera → filters in order → output.
    void addFilter(std::shared_ptr<CameraFilter> filter);
    void setOutput(std::shared_ptr<CameraRawOutput> output);
    void removeAllTargets();

    // Makes and processes one frame on this thread; false (nothing made) while not capturing or
    // paused.
    bool captureFrame();
    uint32_t framesCaptured() const { return frameNumber_; }

    static constexpr int kOutputWidth = 720;
    static constexpr int kOutputHeight = 1280;

private:
    explicit PipelineCamera(CameraPosition position);
    void run();
    void stopThread();
    void render(uint8_t* bgra, const FrameCode& code);

    std::atomic<CameraPosition> position_;
    std::atomic<CameraOrientation> orientation_{CameraOrientation::Portrait};
    std::atomic<bool> mirrorFront_{false};
    std::atomic<bool> mirrorBack_{false};
    std::atomic<int> fps_{30};
    std::atomic<bool> capturing_{false};
    std::atomic<bool> paused_{false};
    std::atomic<uint32_t> frameNumber_{0};

    std::mutex chainMu_;  // the chain
    std::vector<std::shared_ptr<CameraFilter>> filters_;
    std::shared_ptr<CameraRawOutput> output_;
    std::mutex processMu_;  // one frame at a time: the buffers and the file source
    std::vector<uint8_t> frame_, scratch_;
    struct FileSource;
    std::unique_ptr<FileSource> file_;

    std::mutex threadMu_;
    std::condition_variable threadCv_;
    bool threadStop_ = false;
    std::thread thread_;
};

}  // namespace platform
