// The synthetic scene the stand-in cameras film: a moving background, a moving square, a circle
// and, across the top, a block code of the frame number and the capture time (milliseconds on
// platform::Clock's monotonic scale, which is the machine's steady clock unless a test made it
// virtual, so another process can compare it with its own).
//
// The scene is portrait (720 × 1280) or landscape (1280 × 720) and is drawn into any target size:
// a target of another shape receives it stretched (anamorphic). Every element is placed in
// coordinates relative to the scene, so the code keeps its place whatever the scaling: it is 16
// columns by 6 rows in the top 36 % of the picture, which survives a 320 × 180 encode at
// 500 kbit/s.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

struct FrameCode {
    uint32_t frameNumber = 0;
    int64_t captureTimeMs = 0;  // 0 … 2^48 − 1
    bool operator==(const FrameCode&) const = default;
};

namespace CameraScene {

inline constexpr int kPortraitWidth = 720;
inline constexpr int kPortraitHeight = 1280;
inline constexpr int kCodeColumns = 16;
inline constexpr int kCodeRows = 6;
inline constexpr double kCodeBandHeight = 0.36;  // share of the picture's height
// The circle: centre and radius relative to the scene (the radius to its shorter side).
inline constexpr double kCircleX = 0.5;
inline constexpr double kCircleY = 0.68;
inline constexpr double kCircleRadius = 0.14;

// Draws frame `code.frameNumber` of the scene (landscape or portrait) into a BGRA picture of
// width × height with rows of `stride` bytes; `backCamera` tints the background blue instead of
// green so tests can tell the cameras apart.
void draw(uint8_t* bgra, int width, int height, int stride, bool landscape, bool backCamera,
          const FrameCode& code);

// Reads the block code from a luma plane of any size into which the scene was scaled (not
// cropped); nothing when the check bits do not match (a picture without the code or damaged).
std::optional<FrameCode> readCode(const uint8_t* luma, int stride, int width, int height);

// Width over height of the circle's bright pixels in a luma plane the scene was scaled into (0
// when none is found): 1 when the scene reached it undistorted.
double circleAspect(const uint8_t* luma, int stride, int width, int height);

}  // namespace CameraScene
}  // namespace platform
