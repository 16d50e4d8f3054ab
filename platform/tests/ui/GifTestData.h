// Small GIFs made with giflib for the image tests: 4 × 4 frames filled with one palette entry each
// (0 red, 1 green, 2 blue, 3 white), each shown for its delay in hundredths of a second.
#pragma once

#include <gif_lib.h>
#include <string>
#include <vector>

namespace orvi::test {

inline std::string gifBytes(const std::vector<int>& frameColors, const std::vector<int>& delaysCs) {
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
    EGifPutScreenDesc(gif, 4, 4, 2, 0, map);
    for (size_t i = 0; i < frameColors.size(); ++i) {
        GraphicsControlBlock gcb{};
        gcb.DelayTime = delaysCs[i % delaysCs.size()];
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(EGifGCBToExtension(&gcb, ext)), ext);
        EGifPutImageDesc(gif, 0, 0, 4, 4, false, nullptr);
        std::vector<GifPixelType> line(4, static_cast<GifPixelType>(frameColors[i]));
        for (int y = 0; y < 4; ++y) EGifPutLine(gif, line.data(), 4);
    }
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return out;
}

}  // namespace orvi::test
