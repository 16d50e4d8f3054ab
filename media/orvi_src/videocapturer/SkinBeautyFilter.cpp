/*
 * Smooths skin in one BGRA frame at a time, row by row, in buffers that are kept between calls.
 * setBeautyLevel picks the parameters and rebuilds the look-up tables from them, so the two must
 * change together. processFrame pads the green plane, sums the weighted taps of a row, reads the
 * tables and blends the result into the output. Nothing here locks the tables or buffers, so calls
 * on one object must not overlap.
 */
#include "media/orvi_src/videocapturer/SkinBeautyFilter.h"

// The row loops are written for the vectoriser, which GCC's -O2 runs only on its cheapest cost model.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// 62 g − (weighted sum) lies in −40 × 255 … 40 × 255; the table starts at its lowest value.
constexpr int kHardLightBias = (SkinBeautyFilter::kWeightSum - SkinBeautyFilter::kCentreWeight) * 255;
// Highest index of the two power tables, which therefore have 16384 entries covering 0 to 1 in
// steps of 1/16383.
constexpr int kPowSteps = 16383;

// Leaves 0.5 where it is and pushes other values away from it: 0.6 becomes 0.68, and a second pass
// makes that 0.7952.
double hardLight(double x) {
    return x <= 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x);
}

inline float mix(float a, float b, float t) {
    return a + (b - a) * t;
}

}  // namespace

// The weights here add up to 40 (twelve of 1, eight of 2, four of 3), which with the centre's 22
// gives kWeightSum. A changed weight must keep that sum, or the index into hardLight_ can leave
// the table.
const std::array<SkinBeautyFilter::Tap, 24>& SkinBeautyFilter::taps() {
    static const std::array<Tap, 24> t{
        {{0, -10, 1}, {0, 10, 1}, {-10, 0, 1}, {10, 0, 1},  {5, -8, 1},  {5, 8, 1},  {-5, 8, 1}, {-5, -8, 1},
         {8, -5, 1},  {8, 5, 1},  {-8, 5, 1},  {-8, -5, 1}, {0, -6, 2},  {0, 6, 2},  {6, 0, 2},  {-6, 0, 2},
         {-4, -4, 2}, {-4, 4, 2}, {4, -4, 2},  {4, 4, 2},   {-2, -2, 3}, {-2, 2, 3}, {2, -2, 3}, {2, 2, 3}}};
    return t;
}

SkinBeautyFilter::SkinBeautyFilter() {
    setBeautyLevel(4);
}

void SkinBeautyFilter::setSingleStepXOffset(float x, float y) {
    step_ = {x, y};
}

// Level 1 and any number outside 2 to 5 take the default. Exponents below 1 raise values between 0
// and 1, so higher levels brighten more.
SkinBeautyFilter::Params SkinBeautyFilter::paramsForLevel(int level) {
    switch (level) {
        case 2:
            return {0.8f, 0.9f, 0.2f, 0.2f};
        case 3:
            return {0.6f, 0.8f, 0.25f, 0.25f};
        case 4:
            return {0.4f, 0.7f, 0.38f, 0.3f};
        case 5:
            return {0.33f, 0.63f, 0.4f, 0.35f};
        default:
            return {1.0f, 1.0f, 0.15f, 0.15f};
    }
}

void SkinBeautyFilter::setBeautyLevel(int level) {
    params_ = paramsForLevel(level);
    fillTables();
}

void SkinBeautyFilter::fillTables() {
    // 20401 entries; the middle one, at kHardLightBias, stands for a pixel equal to its blur and
    // stays at 0.5 through all five steps.
    hardLight_.resize(2 * kHardLightBias + 1);
    for (int i = 0; i <= 2 * kHardLightBias; ++i) {
        // h = g − blur + 0.5 with g = G/255 and blur = sum/(62 × 255).
        double h = double(i - kHardLightBias) / (kWeightSum * 255.0) + 0.5;
        for (int k = 0; k < 5; ++k) h = hardLight(h);
        hardLight_[size_t(i)] = float(h);
    }
    alphaPow_.resize(kPowSteps + 1);
    colourPow_.resize(kPowSteps + 1);
    for (int i = 0; i <= kPowSteps; ++i) {
        const double v = double(i) / kPowSteps;
        alphaPow_[size_t(i)] = float(std::pow(v, double(params_.x)));
        colourPow_[size_t(i)] = float(std::pow(v, double(params_.y)));
    }
}

void SkinBeautyFilter::processFrame(const uint8_t* in, uint8_t* out, int width, int height, int stride) {
    if (!in || !out || width <= 0 || height <= 0) return;
    // Tap offsets in whole pixels, and the padding they need around the picture.
    struct PixelTap {
        int dx, dy, weight;
    };
    std::array<PixelTap, 24> pixelTaps;
    int padX = 0, padY = 0;
    for (size_t i = 0; i < taps().size(); ++i) {
        const auto& t = taps()[i];
        // With the default step and a 720 × 1280 frame one step is two pixels each way, so the tap
        // (0, -10) lies 20 rows up and both paddings become 20.
        pixelTaps[i] = {int(std::lround(t.dx * step_.x * width)), int(std::lround(t.dy * step_.y * height)),
                        t.weight};
        padX = std::max(padX, std::abs(pixelTaps[i].dx));
        padY = std::max(padY, std::abs(pixelTaps[i].dy));
    }

    // The green plane with its edges repeated outwards (the texture clamps at its edges).
    const int paddedW = width + 2 * padX;
    green_.resize(size_t(paddedW) * size_t(height + 2 * padY));
    for (int py = 0; py < height + 2 * padY; ++py) {
        const int y = std::clamp(py - padY, 0, height - 1);
        const uint8_t* src = in + size_t(y) * size_t(stride);
        uint8_t* dst = green_.data() + size_t(py) * size_t(paddedW);
        for (int x = 0; x < width; ++x) dst[padX + x] = src[size_t(x) * 4 + 1];
        std::memset(dst, dst[padX], size_t(padX));
        std::memset(dst + padX + width, dst[padX + width - 1], size_t(padX));
    }

    const float pz = params_.z, pw = params_.w;
    sums_.resize(size_t(width));
    // The buffer is cut into eight rows of width floats; another intermediate row needs a larger
    // factor here.
    rows_.resize(size_t(width) * 8);  // h, a, three colours, three smoothed colours
    float* hRow = rows_.data();
    float* aRow = hRow + width;
    float* c[3] = {aRow + width, aRow + 2 * width, aRow + 3 * width};
    float* m[3] = {aRow + 4 * width, aRow + 5 * width, aRow + 6 * width};
    // The integer luminance weights below add up to 1000, so white gives 255000, which this factor
    // maps to the last table index.
    constexpr float kLumaToIndex = float(kPowSteps) / 255000.0f;
    for (int y = 0; y < height; ++y) {
        const uint8_t* centre = green_.data() + size_t(y + padY) * size_t(paddedW) + size_t(padX);
        uint16_t* sums = sums_.data();
        // The full sum is at most 62 × 255 = 15810, so 16 bits are enough.
        for (int x = 0; x < width; ++x) sums[x] = uint16_t(kCentreWeight * centre[x]);
        for (const auto& t : pixelTaps) {
            // dy and dx can be negative; the padding keeps the whole shifted row inside the green
            // plane.
            const uint8_t* row = centre + std::ptrdiff_t(t.dy) * paddedW + t.dx;
            const auto w = uint16_t(t.weight);
            for (int x = 0; x < width; ++x) sums[x] = uint16_t(sums[x] + w * row[x]);
        }

        // The look-ups: the high pass after hard light, the blend amount and the smoothed colour.
        const uint8_t* src = in + size_t(y) * size_t(stride);
        for (int x = 0; x < width; ++x) {
            const int b8 = src[4 * x], g8 = src[4 * x + 1], r8 = src[4 * x + 2];
            // With green 100 and every tap at 90 the difference is 6200 - (2200 + 3600) = 400, so
            // the index is 10600 and the value before hard light about 0.525.
            const float h = hardLight_[size_t(kWeightSum * g8 - sums[x] + kHardLightBias)];
            const float a = alphaPow_[size_t(float(299 * r8 + 587 * g8 + 114 * b8) * kLumaToIndex + 0.5f)];
            hRow[x] = h;
            aRow[x] = a;
            const int channel8[3] = {r8, g8, b8};
            for (int k = 0; k < 3; ++k) {
                const float ck = float(channel8[k]) * (1.0f / 255);
                c[k][x] = ck;
                // The clamp also keeps the index into colourPow_ within the table.
                const float smooth = std::clamp(ck + (ck - h) * a * 0.1f, 0.0f, 1.0f);
                m[k][x] = colourPow_[size_t(smooth * kPowSteps + 0.5f)];
            }
        }

        // The blends and the saturation: plain arithmetic over the row.
        float* r = m[0];
        float* g = m[1];
        float* b = m[2];
        const float* cr = c[0];
        const float* cg = c[1];
        const float* cb = c[2];
        for (int x = 0; x < width; ++x) {
            const float a = aRow[x];
            // With a = 0 the first two mixes leave the source colour, with a = 1 they end at
            // lighten alone; pz then sets the share of soft light.
            const auto blend = [a, pz](float ck, float mk) {
                const float screen = 1 - (1 - mk) * (1 - ck);
                const float lighten = std::max(mk, ck);
                const float soft = 2 * ck * mk + ck * ck - 2 * ck * ck * mk;
                return mix(mix(mix(ck, screen, a), lighten, a), soft, pz);
            };
            const float vr = blend(cr[x], r[x]), vg = blend(cg[x], g[x]), vb = blend(cb[x], b[x]);
            const float sr = 1.1102f * vr - 0.0598f * vg - 0.061f * vb;
            const float sg = -0.0774f * vr + 1.0826f * vg - 0.1186f * vb;
            const float sb = -0.0228f * vr - 0.0228f * vg + 1.1772f * vb;
            // The results overwrite the smoothed colours, which are no longer needed. The added
            // 0.5 makes the cast to bytes below round to nearest.
            r[x] = std::clamp(mix(vr, sr, pw), 0.0f, 1.0f) * 255.0f + 0.5f;
            g[x] = std::clamp(mix(vg, sg, pw), 0.0f, 1.0f) * 255.0f + 0.5f;
            b[x] = std::clamp(mix(vb, sb, pw), 0.0f, 1.0f) * 255.0f + 0.5f;
        }
        // This row's source has been read in full and the green plane was copied up front, so out
        // may be the same buffer as in.
        uint8_t* dst = out + size_t(y) * size_t(stride);
        for (int x = 0; x < width; ++x) {
            dst[4 * x] = uint8_t(b[x]);
            dst[4 * x + 1] = uint8_t(g[x]);
            dst[4 * x + 2] = uint8_t(r[x]);
            dst[4 * x + 3] = 255;
        }
    }
}
