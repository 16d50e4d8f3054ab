// The video codec table: the system's codec type, the flag carried in a stream description's
// "video_codec_code", and the media engine's codec id (the code).
//
//   type  name     flag  code
//   0     "H264"   1     2
//   1     "HW264"  2     3
//   2     "H265"   3     4
//   3     "MC264"  1     2
//   other none     1     2
// getTypeByFlag: flag 1 → 3, 2 → 1, 3 → 2, any other → 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class VideoCodec {
public:
    static VideoCodec& sharedInstance();
    std::optional<std::string> getName(int32_t type) const;
    int32_t getFlag(int32_t type) const;
    int32_t getCode(int32_t type) const;
    int32_t getTypeByFlag(int32_t flag) const;

private:
    VideoCodec() = default;
};
