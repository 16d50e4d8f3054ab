// Small GIFs made with giflib for the image tests. Palette: 0 red, 1 green, 2 blue, 3 white.
#pragma once

#include <gif_lib.h>
#include <string>
#include <vector>

namespace orvi::test {

struct GifFrame {
    int color = 0;  // palette entry filling the frame
    int left = 0, top = 0, width = 4, height = 4;
    int delayCs = 10;                     // hundredths of a second
    int disposal = DISPOSAL_UNSPECIFIED;  // what the frame leaves on the screen after it
};

inline std::string gifFrames(int screenWidth, int screenHeight, const std::vector<GifFrame>& frames) {
    std::string out;
    int err = 0;
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* b, int n) {
            static_cast<std::string*>(g->UserData)
                ->append(reinterpret_cast<const char*>(b), static_cast<size_t>(n));
            return n;
        },
        &err);
    GifColorType palette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    ColorMapObject* map = GifMakeMapObject(4, palette);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, screenWidth, screenHeight, 2, 0, map);
    for (const GifFrame& f : frames) {
        GraphicsControlBlock gcb{};
        gcb.DelayTime = f.delayCs;
        gcb.DisposalMode = f.disposal;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(EGifGCBToExtension(&gcb, ext)), ext);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr);
        std::vector<GifPixelType> line(static_cast<size_t>(f.width), static_cast<GifPixelType>(f.color));
        for (int y = 0; y < f.height; ++y) EGifPutLine(gif, line.data(), f.width);
    }
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return out;
}

// 4 × 4 frames filled with one palette entry each, each shown for its delay (cycled).
inline std::string gifBytes(const std::vector<int>& frameColors, const std::vector<int>& delaysCs) {
    std::vector<GifFrame> frames;
    for (size_t i = 0; i < frameColors.size(); ++i) {
        GifFrame f;
        f.color = frameColors[i];
        f.delayCs = delaysCs[i % delaysCs.size()];
        frames.push_back(f);
    }
    return gifFrames(4, 4, frames);
}

}  // namespace orvi::test
