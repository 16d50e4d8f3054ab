// The audio codec table: the system's codec type, the flag carried in a stream description's
// "audio_codec_code", and the media engine's codec id (the code).
//
//   type   flag  code
//   0      2     15
//   2      5     16
//   other  1     20
// getTypeByFlag: flag 2 → 0, 5 → 2, any other → 1.
#pragma once

#include <cstdint>

class AudioCodec {
public:
    static AudioCodec& sharedInstance();
    int32_t getFlag(int32_t type) const;
    int32_t getCode(int32_t type) const;
    int32_t getTypeByFlag(int32_t flag) const;

private:
    AudioCodec() = default;
};
