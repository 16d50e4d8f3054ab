// Which of FFmpeg's five libraries the calling process has mapped, read from /proc/self/maps: the
// loader's tests (the player's and the H.264 decoder's) check that none is before FFmpeg's first use
// and all are after it.
#pragma once

#include <fstream>
#include <set>
#include <string>
#include <string_view>

namespace orvi::test {

inline const std::set<std::string> kAllFfmpegLibraries{"libavcodec", "libavformat", "libavutil",
                                                       "libswresample", "libswscale"};

// The names ("libavcodec", …) of those mapped.
inline std::set<std::string> mappedFfmpegLibraries() {
    std::set<std::string> mapped;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.rfind('/');
        if (slash == std::string::npos) continue;
        const std::string_view file = std::string_view(line).substr(slash + 1);  // "libavcodec.so.59.37.100"
        for (const auto& name : kAllFfmpegLibraries) {
            if (file.starts_with(name + ".so")) mapped.insert(name);
        }
    }
    return mapped;
}

}  // namespace orvi::test
