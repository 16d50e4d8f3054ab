// 16-bit PCM WAV files: a writer that fixes the header sizes when closed, and a reader of the
// plain RIFF/WAVE layout (format 1, 16 bits) that the audio stand-ins take as capture input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

class WavWriter {
public:
    // Opens `path` for writing (nothing is written when it cannot be opened; ok() tells).
    WavWriter(const std::string& path, int sampleRate, int channels);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool ok() const { return f_ != nullptr; }
    // Appends interleaved samples (frames × channels values).
    void write(std::span<const int16_t> interleaved);

private:
    void writeHeader(uint32_t dataBytes);
    FILE* f_ = nullptr;
    int sampleRate_;
    int channels_;
    uint32_t bytes_ = 0;
};

struct WavAudio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved
};

// Reads a 16-bit PCM WAV file; nothing when it is missing, truncated or of another format.
std::optional<WavAudio> readWav(const std::string& path);

}  // namespace platform
