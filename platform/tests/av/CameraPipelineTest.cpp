// The stand-in camera pipeline: the scene's block code through scaling, orientation, mirroring,
// pause and resume, the filter slot, automatic frames and frames from a file.
#include "platform/av/CameraPipeline.h"

#include "platform/av/CameraDevices.h"
#include "testing/Fixtures.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;

namespace {

constexpr int kW = PipelineCamera::kOutputWidth, kH = PipelineCamera::kOutputHeight;

// BGRA → luma (BT.601, limited range, as an I420 conversion gives), box-scaled to width × height.
std::vector<uint8_t> lumaScaled(const uint8_t* bgra, int srcW, int srcH, int width, int height) {
    // The result is tightly packed, one byte per pixel, so callers pass its width as the stride.
    std::vector<uint8_t> luma(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each output pixel averages a box of source pixels. From 720 to 160 columns, x = 0
            // covers columns 0 to 3 and x = 1 covers 4 to 8, so neighbouring boxes meet without a
            // gap. The max keeps a box at least one pixel wide when enlarging; an empty one would
            // divide by zero below.
            const int x0 = x * srcW / width, x1 = std::max(x0 + 1, (x + 1) * srcW / width);
            const int y0 = y * srcH / height, y1 = std::max(y0 + 1, (y + 1) * srcH / height);
            double sum = 0;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    // Source rows are taken as srcW * 4 bytes with no padding; a longer stride
                    // would shear the picture.
                    const uint8_t* p = bgra + (size_t(sy) * size_t(srcW) + size_t(sx)) * 4;
                    // The bytes lie in the order blue, green, red. Black gives 16 and white 16 +
                    // 220 * 255 / 256, about 235.
                    sum += 16 + (66 * p[2] + 129 * p[1] + 25 * p[0]) / 256.0;
                }
            luma[size_t(y) * size_t(width) + size_t(x)] = uint8_t(sum / ((x1 - x0) * (y1 - y0)));
        }
    }
    return luma;
}

// The circle's aspect in a 720 × 1280 BGRA frame scaled to width × height.
double aspectAt(const std::vector<uint8_t>& bgra, int width, int height) {
    const auto luma = lumaScaled(bgra.data(), kW, kH, width, height);
    return CameraScene::circleAspect(luma.data(), width, width, height);
}

// A filter whose effect is easy to recognise: it inverts the alpha byte as well, so an opaque
// pixel leaves with alpha 0.
class Recorder : public CameraFilter {
public:
    void processFrame(const uint8_t* in, uint8_t* out, int width, int height, int stride) override {
        ++calls;
        // Inverts, so the test sees the filter's output reach the raw output.
        for (size_t i = 0; i < size_t(stride) * size_t(height); ++i) out[i] = uint8_t(255 - in[i]);
        (void)width;
    }
    std::atomic<int> calls{0};
};

// The automatic-frames switch, source file and device list are static or global state shared by
// the tests, so TearDown puts them back even after a failed assertion.
class CameraPipelineTest : public ::testing::Test {
protected:
    // With automatic frames off, a frame is made only when the test calls captureFrame(), which
    // keeps call counts and frame numbers exact.
    void SetUp() override { PipelineCamera::setAutomaticFrames(false); }
    void TearDown() override {
        PipelineCamera::setAutomaticFrames(true);
        PipelineCamera::setSourceFile("");
        setCameraDevices(saved_);
    }

    // One frame of a started camera at the output.
    std::vector<uint8_t> frameOf(PipelineCamera& camera) {
        // A fresh output for each call, so the bytes returned cannot be left over from an earlier
        // frame.
        auto output = std::make_shared<CameraRawOutput>(kW, kH);
        camera.setOutput(output);
        camera.startCameraCapture();
        EXPECT_TRUE(camera.captureFrame());
        // The pixels are copied out between lock and unlock; the returned vector stays valid after
        // the output is gone.
        output->lockFramebufferForReading();
        std::vector<uint8_t> bytes(output->rawBytesForImage(),
                                   output->rawBytesForImage() + size_t(output->bytesPerRow()) * kH);
        output->unlockFramebufferAfterReading();
        return bytes;
    }

    // Initialised when the fixture is constructed, before the test body can replace the device
    // list.
    std::vector<CameraDevice> saved_ = cameraDevices();
};

TEST_F(CameraPipelineTest, BlockCodeSurvivesScalingInBothSceneShapesAndRefusesDamage) {
    std::vector<uint8_t> bgra(size_t(kW) * kH * 4);
    const FrameCode code{0xA5C3F00Du, 0xBEEF12345678LL};
    struct Case {
        bool landscape;
        int width, height;
    };
    // From the unscaled frame down to 160 × 90, where a luma pixel averages a box 4 or 5 columns
    // wide and 14 or 15 rows high.
    for (const Case c : {Case{false, 720, 1280}, {false, 320, 180}, {true, 320, 180}, {true, 160, 90}}) {
        SCOPED_TRACE(testing::Message() << c.landscape << " " << c.width << "x" << c.height);
        CameraScene::draw(bgra.data(), kW, kH, kW * 4, c.landscape, false, code);
        auto luma = lumaScaled(bgra.data(), kW, kH, c.width, c.height);
        EXPECT_EQ(CameraScene::readCode(luma.data(), c.width, c.width, c.height), code);
        // One cell turned over: the check bits refuse the code.
        const int cellW = c.width / CameraScene::kCodeColumns;
        // The code band starts at the top of the picture and takes the share kCodeBandHeight of
        // its height, split into kCodeRows rows.
        const int cellH = int(c.height * CameraScene::kCodeBandHeight / CameraScene::kCodeRows);
        // Turns over the cell in row 2, column 5, counting from 0. Dark 16 becomes 239 and bright
        // 235 becomes 20, so the cell reads as the opposite bit.
        for (int y = cellH * 2; y < cellH * 3; ++y)
            for (int x = cellW * 5; x < cellW * 6; ++x) {
                auto& p = luma[size_t(y) * size_t(c.width) + size_t(x)];
                p = uint8_t(255 - p);
            }
        EXPECT_FALSE(CameraScene::readCode(luma.data(), c.width, c.width, c.height));
    }
    // A uniform picture at limited-range black must not pass as a code made of equal bits.
    const std::vector<uint8_t> black(320 * 180, 16);
    EXPECT_FALSE(CameraScene::readCode(black.data(), 320, 320, 180));
}

TEST_F(CameraPipelineTest, OrientationDrawsThePortraitSceneUprightAndTheLandscapeSceneStretched) {
    auto camera = PipelineCamera::create(kCaptureSessionPreset1280x720, CameraPosition::Back);
    ASSERT_TRUE(camera);
    auto portrait = frameOf(*camera);
    EXPECT_NEAR(aspectAt(portrait, kW, kH), 1.0, 0.02);

    camera->setOutputImageOrientation(CameraOrientation::LandscapeLeft);
    auto landscape = frameOf(*camera);
    // 1280 × 720 drawn into 720 × 1280: the circle's width shrinks by 0.5625 and its height grows
    // by 1.78; scaled to 320 × 180 it is round again.
    EXPECT_NEAR(aspectAt(landscape, kW, kH), 0.316, 0.01);
    EXPECT_NEAR(aspectAt(landscape, 320, 180), 1.0, 0.03);
    // Going from 720 × 1280 to 320 × 180 multiplies widths by 0.444 and heights by 0.141, so an
    // aspect grows by 3.16. The upright circle is flattened by that factor, while the stretched
    // one returns to 0.316 * 3.16 = 1.
    EXPECT_NEAR(aspectAt(portrait, 320, 180), 3.16,
                0.2);  // 28 rows: one row is 4 %
    // Frame numbers run on per camera.
    auto code = CameraScene::readCode(lumaScaled(landscape.data(), kW, kH, kW, kH).data(), kW, kW, kH);
    ASSERT_TRUE(code);
    // Numbering starts at 0, so the second frame carries 1 although the orientation and the output
    // have changed in between.
    EXPECT_EQ(code->frameNumber, 1u);
}

TEST_F(CameraPipelineTest, FrontCameraMirrorsWhenAskedAndFiltersRunInTheChain) {
    auto back = PipelineCamera::create(kCaptureSessionPreset1280x720, CameraPosition::Back);
    auto front = PipelineCamera::create(kCaptureSessionPreset1280x720, CameraPosition::Front);
    front->setHorizontallyMirrorFrontFacingCamera(true);
    const auto mirrored = frameOf(*front);
    // Mirrored: the code cannot be read until the picture is turned back.
    EXPECT_FALSE(CameraScene::readCode(lumaScaled(mirrored.data(), kW, kH, kW, kH).data(), kW, kW, kH));
    auto unmirrored = mirrored;
    for (int y = 0; y < kH; ++y) {
        // Reversed as 32-bit units, so whole pixels change place and the byte order inside each
        // one stays BGRA.
        auto* row = reinterpret_cast<uint32_t*>(unmirrored.data() + size_t(y) * kW * 4);
        std::reverse(row, row + kW);
    }
    EXPECT_TRUE(CameraScene::readCode(lumaScaled(unmirrored.data(), kW, kH, kW, kH).data(), kW, kW, kH));

    auto filter = std::make_shared<Recorder>();
    back->addFilter(filter);
    const auto inverted = frameOf(*back);
    EXPECT_EQ(filter->calls, 1);
    EXPECT_EQ(inverted[3], 0);  // alpha 255 inverted
    // Detaches the filter as well: the next capture still succeeds, but the filter's count stays
    // at 1.
    back->removeAllTargets();
    EXPECT_TRUE(back->captureFrame());
    EXPECT_EQ(filter->calls, 1);
}

TEST_F(CameraPipelineTest, PauseStopAndCamerasThePlatformLacks) {
    auto camera = PipelineCamera::create(kCaptureSessionPreset1280x720, CameraPosition::Front);
    EXPECT_FALSE(camera->captureFrame());  // not capturing
    camera->startCameraCapture();
    EXPECT_EQ(PipelineCamera::lastStarted(), camera);
    camera->pauseCameraCapture();
    EXPECT_FALSE(camera->captureFrame());
    camera->resumeCameraCapture();
    EXPECT_TRUE(camera->captureFrame());
    camera->stopCameraCapture();
    EXPECT_FALSE(camera->captureFrame());
    // Of the captures tried above, only the one after resuming counts; the refused ones leave the
    // number alone.
    EXPECT_EQ(camera->framesCaptured(), 1u);

    EXPECT_FALSE(PipelineCamera::create("AVCaptureSessionPreset640x480", CameraPosition::Front));
    // With only a front camera listed, creating a back one fails, and rotating the existing front
    // camera leaves it where it is.
    setCameraDevices({{"Front Camera", "camera-front", true, {}}});
    EXPECT_FALSE(PipelineCamera::create(kCaptureSessionPreset1280x720, CameraPosition::Back));
    camera->rotateCamera();
    EXPECT_EQ(camera->cameraPosition(), CameraPosition::Front);
    // The existing camera follows the new list: it is still set to Front, which is now missing,
    // and rotating moves it to Back.
    setCameraDevices({{"Back Camera", "camera-back", false, {}}});
    EXPECT_FALSE(camera->isFrontFacingCameraPresent());
    camera->rotateCamera();
    EXPECT_EQ(camera->cameraPosition(), CameraPosition::Back);
}

TEST_F(CameraPipelineTest, AutomaticFramesArriveOnTheCaptureThreadAndStopWhilePaused) {
    PipelineCamera::setAutomaticFrames(true);
    auto camera = PipelineCamera::create(kCaptureSessionPreset1280x720, CameraPosition::Back);
    camera->setFrameRate(60);
    auto output = std::make_shared<CameraRawOutput>(kW, kH);
    std::atomic<int> frames{0};
    std::atomic<bool> onCaptureThread{true};
    const auto testThread = std::this_thread::get_id();
    // Runs for each new frame. The flag starts true and one call on the test thread clears it for
    // good, so the final check covers the frames of the whole run.
    output->setNewFrameAvailableBlock([&] {
        if (std::this_thread::get_id() == testThread) onCaptureThread = false;
        ++frames;
    });
    camera->setOutput(output);
    camera->startCameraCapture();
    // Polls in real time for up to five seconds and returns as soon as n frames have come, so a
    // slow machine delays the test rather than failing it.
    const auto until = [&](int n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (frames < n && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return frames >= n;
    };
    ASSERT_TRUE(until(3));
    camera->pauseCameraCapture();
    // A frame under way may finish (slowly under a sanitizer); then none follows.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Sampled after the settling time, so a frame that was under way is already counted. At 60
    // frames a second, the next 200 ms would bring about 12 more if the pause did not hold.
    const int paused = frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(frames, paused);
    camera->resumeCameraCapture();
    // Counted from the paused value, so frames that came before the pause cannot satisfy it.
    EXPECT_TRUE(until(paused + 2));
    camera->stopCameraCapture();
    EXPECT_TRUE(onCaptureThread);
}

TEST_F(CameraPipelineTest, FramesComeFromAFileWhenOneIsSet) {
    orvi::loopback::TempHome home;
    const auto path = (home.path() / "white.mkv").string();
    const auto command =
        "ffmpeg -loglevel error -y -f lavfi -i color=c=white:s=160x120:r=10 -frames:v 3 "
        "-c:v ffv1 " +
        path;
    // Needs ffmpeg on the PATH. It writes three white frames with a lossless codec, so the picture
    // stays white apart from colour conversion.
    ASSERT_EQ(std::system(command.c_str()), 0);
    PipelineCamera::setSourceFile(path);
    auto camera = PipelineCamera::create(kCaptureSessionPreset1280x720, CameraPosition::Back);
    for (int i = 0; i < 5; ++i) {  // past the file's end: it starts again
        const auto frame = frameOf(*camera);
        // The blue byte of the centre pixel: row 640, column 360, four bytes per pixel. The margin
        // below 255 allows for conversion rounding.
        EXPECT_GE(frame[size_t(kW * 4 * 640 + 360 * 4)], 250) << i;
    }
    PipelineCamera::setSourceFile((home.path() / "missing.mkv").string());
    auto black = PipelineCamera::create(kCaptureSessionPreset1280x720, CameraPosition::Back);
    // A missing file does not stop creation or capture; the frame comes out black.
    EXPECT_EQ(frameOf(*black)[size_t(kW * 4 * 640 + 360 * 4)], 0);
}

}  // namespace
