/*
 * Writes and reads 16-bit PCM WAV files. The writer starts with a header for zero data bytes,
 * counts what it appends and rewrites the header on destruction. The reader loads the whole file
 * and walks its chunks until a data chunk follows a usable format chunk.
 */
#include "platform/av/WavFile.h"

#include "platform/core/Log.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace platform {

namespace {
constexpr std::string_view kWavFileTag = "Wav";

uint32_t le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
}  // namespace

WavWriter::WavWriter(const std::string& path, int sampleRate, int channels)
    : sampleRate_(sampleRate), channels_(channels) {
    if (path.empty()) return;
    f_ = std::fopen(path.c_str(), "wb");
    if (!f_) {
        logWarn(kWavFileTag, "cannot write WAV file {}", path);
        return;
    }
    // Takes up the 44 header bytes now, so samples land behind them and the destructor can
    // overwrite the header in place.
    writeHeader(0);
}

WavWriter::~WavWriter() {
    if (!f_) return;
    std::fseek(f_, 0, SEEK_SET);
    writeHeader(bytes_);
    std::fclose(f_);
}

void WavWriter::write(std::span<const int16_t> interleaved) {
    if (!f_) return;
    // Counts the samples fwrite reports, not those asked for, so a short write does not inflate
    // the header sizes.
    bytes_ += static_cast<uint32_t>(std::fwrite(interleaved.data(), 2, interleaved.size(), f_) * 2);
}

void WavWriter::writeHeader(uint32_t dataBytes) {
    auto put32 = [this](uint32_t v) { std::fwrite(&v, 4, 1, f_); };
    auto put16 = [this](uint16_t v) { std::fwrite(&v, 2, 1, f_); };
    std::fwrite("RIFF", 1, 4, f_);
    // The RIFF size leaves out its own tag and size field: 44 header bytes less 8, plus the data.
    put32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f_);
    put32(16);
    put16(1);
    put16(uint16_t(channels_));
    put32(uint32_t(sampleRate_));
    put32(uint32_t(sampleRate_ * channels_ * 2));
    put16(uint16_t(channels_ * 2));
    put16(16);
    std::fwrite("data", 1, 4, f_);
    put32(dataBytes);
}

std::optional<WavAudio> readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        logWarn(kWavFileTag, "cannot read WAV file {}", path);
        return std::nullopt;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        logWarn(kWavFileTag, "{} is not a WAV file", path);
        return std::nullopt;
    }
    WavAudio audio;
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = le32(bytes.data() + at + 4);
        const uint8_t* body = bytes.data() + at + 8;
        // The loop condition keeps this subtraction from wrapping; a chunk claiming more than what
        // remains ends the walk before its body is read.
        if (size > bytes.size() - at - 8) break;
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
            if (le16(body) != 1 || le16(body + 14) != 16) break;
            audio.channels = le16(body + 2);
            audio.sampleRate = int(le32(body + 4));
            haveFormat = audio.channels > 0 && audio.sampleRate > 0;
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0 && haveFormat) {
            // Halving drops an odd last byte: 5 bytes give 2 samples.
            audio.samples.resize(size / 2);
            std::memcpy(audio.samples.data(), body, audio.samples.size() * 2);
            return audio;
        }
        // Chunk bodies are padded to even length, so a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    logWarn(kWavFileTag, "{} holds no 16-bit PCM data", path);
    return std::nullopt;
}

}  // namespace platform
