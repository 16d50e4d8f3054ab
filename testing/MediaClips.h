// Test media made by the ffmpeg tool (Debian's ffmpeg), shared by the platform's player tests and
// the players of the live room: a test pattern with a 440 Hz tone, H.264 and AAC.
//
//   auto dir = std::filesystem::temp_directory_path() / "my-test";
//   ASSERT_TRUE(orvi::test::makeClip(dir / "clip.mp4", {.seconds = 3}));
//   server.serveFile("/clip.mp4", orvi::test::readFileBytes(dir / "clip.mp4"), "video/mp4");
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orvi::test {

// Runs a shell command and gives what it wrote to its standard output.
inline std::string runCommand(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

inline std::string readFileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct ClipSpec {
    double seconds = 2;
    const char* size = "160x120";
    int fps = 25;
};

// Writes the clip to `path` (its folder is made), a key frame every second; `outputOptions` go
// before the path (such as "-f hls -hls_time 1 -hls_playlist_type vod "). True when the file is
// there.
inline bool makeClip(const std::filesystem::path& path, const ClipSpec& spec = {},
                     const std::string& outputOptions = {}) {
    std::filesystem::create_directories(path.parent_path());
    std::string seconds = std::to_string(spec.seconds);
    runCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::string(spec.size) +
               ":rate=" + std::to_string(spec.fps) + ":duration=" + seconds +
               " -f lavfi -i sine=frequency=440:duration=" + seconds + " -c:v libx264 -g " +
               std::to_string(spec.fps) + " -pix_fmt yuv420p -c:a aac -shortest " + outputOptions + "'" +
               path.string() + "'");
    return std::filesystem::exists(path);
}

}  // namespace orvi::test
