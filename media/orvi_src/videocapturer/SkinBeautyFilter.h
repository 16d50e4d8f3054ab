// The skin-smoothing filter of the camera pipeline, on the CPU: a high-pass of the green channel
// against a 25-tap blur, sharpened by hard light five times, steers how much each pixel is
// smoothed (more in bright areas, by luminance raised to params.x), then screen, lighten and soft
// light blends and a saturation step (params.z, params.w). The powers and the five hard-light
// steps are look-up tables, filled when the level changes.
#pragma once

#include "platform/av/CameraPipeline.h"

#include <array>
#include <cstdint>
#include <vector>

class SkinBeautyFilter : public platform::CameraFilter {
public:
    struct Params {
        float x, y, z, w;
        bool operator==(const Params&) const = default;
    };
    struct Step {
        float x, y;
    };

    // Step offset (1/360, 1/640), level 4.
    SkinBeautyFilter();

    // The sampling step as a share of the picture's width and height; offsets are rounded to whole
    // pixels (the camera's step of two pixels of 720 × 1280 is exact).
    void setSingleStepXOffset(float x, float y);
    void setBeautyLevel(int level);
    Step singleStepOffset() const { return step_; }
    Params params() const { return params_; }
    static Params paramsForLevel(int level);

    void processFrame(const uint8_t* in, uint8_t* out, int width, int height, int stride) override;

    // The blur's taps: offsets in steps and weights (the centre pixel weighs 22, the sum is 62).
    struct Tap {
        int dx, dy, weight;
    };
    static const std::array<Tap, 24>& taps();
    static constexpr int kCentreWeight = 22;
    static constexpr int kWeightSum = 62;

private:
    void fillTables();

    Step step_{1.0f / 360, 1.0f / 640};
    Params params_{};
    std::vector<float> hardLight_;  // by 62 g − blur sum + kHardLightBias
    std::vector<float> alphaPow_;   // luminance in 1/65535 → L^x
    std::vector<float> colourPow_;  // m in 1/65535 → m^y
    std::vector<uint8_t> green_;    // the padded green plane of the frame in hand
    std::vector<uint16_t> sums_;    // one row of weighted green sums
    std::vector<float> rows_;       // one row of intermediate values
};
