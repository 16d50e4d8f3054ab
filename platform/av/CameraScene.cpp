/*
 * Paints a test picture that carries its own frame number and capture time, and reads them back
 * from the brightness plane of a scaled copy. Writer and reader share one bit layout: payload
 * packs the two values into bytes, crc16 guards them, and bitsOf turns both into black and white
 * cells. readCode rebuilds the payload from the cells and accepts it only if the checksum agrees.
 * circleAspect measures the white circle to reveal stretching. Nothing here keeps state between
 * calls.
 */
#include "platform/av/CameraScene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace platform::CameraScene {
namespace {

constexpr int kBits = kCodeColumns * kCodeRows;  // 32 frame bits, 48 time bits, 16 check bits

// Takes the highest bit of each byte first. The register starts non-zero, so ten zero bytes do not
// give a zero checksum and a fully black band fails the check in readCode.
uint16_t crc16(const uint8_t* data, size_t length) {
    uint16_t crc = 0xFFFF;  // CRC-16/CCITT-FALSE
    for (size_t i = 0; i < length; ++i) {
        crc ^= uint16_t(data[i]) << 8;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

// Highest byte first: frame 258 becomes 0, 0, 1, 2. Only the low 48 bits of the time fit, so a
// time outside that range does not survive the round trip.
std::array<uint8_t, 10> payload(const FrameCode& code) {
    std::array<uint8_t, 10> bytes{};
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = uint8_t(code.frameNumber >> (24 - 8 * i));
    const auto time = uint64_t(code.captureTimeMs);
    for (int i = 0; i < 6; ++i) bytes[size_t(4 + i)] = uint8_t(time >> (40 - 8 * i));
    return bytes;
}

std::array<bool, kBits> bitsOf(const FrameCode& code) {
    const auto bytes = payload(code);
    const uint16_t crc = crc16(bytes.data(), bytes.size());
    std::array<bool, kBits> bits{};
    // The highest bit of each byte goes first, so frame 1 sets bit 31, the last cell of the second
    // row. readCode shifts the bits back in the same order.
    for (int i = 0; i < 80; ++i) bits[size_t(i)] = (bytes[size_t(i / 8)] >> (7 - i % 8)) & 1;
    for (int i = 0; i < 16; ++i) bits[size_t(80 + i)] = (crc >> (15 - i)) & 1;
    return bits;
}

inline void put(uint8_t* p, uint8_t b, uint8_t g, uint8_t r) {
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = 255;
}

}  // namespace

void draw(uint8_t* bgra, int width, int height, int stride, bool landscape, bool backCamera,
          const FrameCode& code) {
    if (!bgra || width <= 0 || height <= 0) return;
    const double sceneW = landscape ? kPortraitHeight : kPortraitWidth;
    const double sceneH = landscape ? kPortraitWidth : kPortraitHeight;
    const double radius = kCircleRadius * std::min(sceneW, sceneH);
    const double cx = kCircleX * sceneW, cy = kCircleY * sceneH;
    const double side = 0.08 * std::min(sceneW, sceneH);
    // The square's centre moves from 10 % towards 90 % of the width and starts over every 120
    // frames: frame 60 puts it at 0.5, which is 360 in portrait.
    const double squareX = (0.1 + 0.8 * double(code.frameNumber % 120) / 120.0) * sceneW;
    const double squareY = 0.86 * sceneH;
    const auto bits = bitsOf(code);

    // The background of one row: a dark gradient that drifts sideways with the frame number.
    std::vector<uint8_t> background(size_t(width) * 4);
    for (int x = 0; x < width; ++x) {
        const double u = (x + 0.5) / width;
        // The shade stays between 10 and 70, so adding 60 or 40 below cannot overflow a byte, and
        // the background stays darker than the limit circleAspect uses.
        const auto shade = uint8_t(40 + 30 * std::sin(2 * M_PI * (u + code.frameNumber / 90.0)));
        if (backCamera)
            put(&background[size_t(x) * 4], uint8_t(shade + 60), shade, uint8_t(shade / 2));
        else
            put(&background[size_t(x) * 4], uint8_t(shade / 2), uint8_t(shade + 40), shade);
    }

    for (int y = 0; y < height; ++y) {
        uint8_t* row = bgra + size_t(y) * size_t(stride);
        const double v = (y + 0.5) / height;
        if (v < kCodeBandHeight) {
            // With 320 rows, y = 60 gives v = 0.189, and 0.189 / 0.36 * 6 = 3.15 selects code row
            // 3. The min keeps rounding at the band's lower edge inside the table.
            const int codeRow = std::min(kCodeRows - 1, int(v / kCodeBandHeight * kCodeRows));
            for (int x = 0; x < width; ++x) {
                const int column = std::min(kCodeColumns - 1, int((x + 0.5) / width * kCodeColumns));
                const uint8_t level = bits[size_t(codeRow * kCodeColumns + column)] ? 255 : 0;
                put(row + size_t(x) * 4, level, level, level);
            }
            continue;
        }
        std::memcpy(row, background.data(), background.size());
        const double py = v * sceneH;
        if (std::abs(py - cy) <= radius) {
            const double half = std::sqrt(radius * radius - (py - cy) * (py - cy));
            // Paints the pixels whose centres lie within the circle's chord on this row. At 720
            // wide, a chord from 259.2 to 460.8 gives pixels 259 to 460. A chord narrower than a
            // pixel may give from > to, which paints nothing.
            const int from = std::max(0, int(std::ceil((cx - half) / sceneW * width - 0.5)));
            const int to = std::min(width - 1, int(std::floor((cx + half) / sceneW * width - 0.5)));
            for (int x = from; x <= to; ++x) put(row + size_t(x) * 4, 255, 255, 255);
        }
        if (py >= squareY && py < squareY + side) {
            const int from = std::max(0, int((squareX - side / 2) / sceneW * width));
            const int to = std::min(width - 1, int((squareX + side / 2) / sceneW * width));
            for (int x = from; x <= to; ++x) put(row + size_t(x) * 4, 0, 220, 240);
        }
    }
}

std::optional<FrameCode> readCode(const uint8_t* luma, int stride, int width, int height) {
    if (!luma || width < kCodeColumns || height < kCodeRows * 2) return std::nullopt;
    std::array<bool, kBits> bits{};
    const double cellW = double(width) / kCodeColumns;
    const double cellH = height * kCodeBandHeight / kCodeRows;
    for (int r = 0; r < kCodeRows; ++r) {
        for (int c = 0; c < kCodeColumns; ++c) {
            // The mean of the cell's middle half, away from edges the encoder blurs.
            const int x0 = int(c * cellW + cellW / 4), x1 = std::max(x0 + 1, int(c * cellW + cellW * 3 / 4));
            // At height 180 a cell is 10.8 rows high, so row 1 samples y from 13 to 17. The max
            // keeps at least one line in very small pictures.
            const int y0 = int(r * cellH + cellH / 4), y1 = std::max(y0 + 1, int(r * cellH + cellH * 3 / 4));
            uint64_t sum = 0, count = 0;
            for (int y = y0; y < y1 && y < height; ++y)
                for (int x = x0; x < x1 && x < width; ++x, ++count)
                    sum += luma[size_t(y) * size_t(stride) + size_t(x)];
            // A cell with no samples reads as 0, and testing count first avoids dividing by zero.
            bits[size_t(r * kCodeColumns + c)] = count && sum / count >= 128;
        }
    }
    FrameCode code;
    uint64_t time = 0;
    for (int i = 0; i < 32; ++i) code.frameNumber = (code.frameNumber << 1) | uint32_t(bits[size_t(i)]);
    for (int i = 32; i < 80; ++i) time = (time << 1) | uint64_t(bits[size_t(i)]);
    code.captureTimeMs = int64_t(time);
    uint16_t check = 0;
    for (int i = 80; i < 96; ++i) check = uint16_t((check << 1) | uint16_t(bits[size_t(i)]));
    // Encodes the decoded values again, so the check covers exactly the bytes that bitsOf
    // protected.
    const auto bytes = payload(code);
    if (crc16(bytes.data(), bytes.size()) != check) return std::nullopt;
    return code;
}

double circleAspect(const uint8_t* luma, int stride, int width, int height) {
    // Below the code band and above the moving square; the circle is the only white there.
    int left = width, right = -1, top = height, bottom = -1;
    // The circle spans about 60 to 76 % of the height in portrait and 54 to 82 % in landscape,
    // while the bright square starts at 86 %, so these limits suit both shapes.
    for (int y = int(height * 0.40); y < int(height * 0.84); ++y)
        for (int x = 0; x < width; ++x)
            if (luma[size_t(y) * size_t(stride) + size_t(x)] > 180) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // The ratio of the bounding box's sides, both ends included. A portrait scene stretched into
    // 1280 × 720 gives about 3.16, as the circle becomes some 358 wide and 113 high.
    return right < 0 ? 0 : double(right - left + 1) / double(bottom - top + 1);
}

}  // namespace platform::CameraScene
