// FFmpeg's libraries are loaded by the first call into them, not at the start of the program, and a
// library that cannot be loaded gives one clear error while every call fails as FFmpeg's API does.
// Each test runs in a process of its own, so each sees the loader before its first use.
#include "platform/av/FfmpegLibraries.h"

#include "platform/av/FfmpegPlayer.h"
#include "platform/av/WavFile.h"
#include "platform/core/Log.h"
#include "platform/tests/av/MappedFfmpegLibraries.h"
#include "testing/Fixtures.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A second of a 16-bit mono tone as a WAV file, which FFmpeg's demuxer opens.
class FfmpegLoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        WavWriter writer(wav_.string(), 8000, 1);
        ASSERT_TRUE(writer.ok());
        std::vector<int16_t> samples(8000);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i % 16) * 1000);
        writer.write(samples);
    }
    void TearDown() override { fs::remove(wav_); }

    // The item for the file, once it is ready or has failed.
    std::shared_ptr<FfmpegPlayerItem> openWav() {
        auto item = FfmpegPlayerItem::create(wav_.string());
        EXPECT_TRUE(
            orvi::loopback::runUntil([&] { return item->statusValue() != PlayerItemStatus::Unknown; }, 10));
        return item;
    }

    fs::path wav_ = fs::temp_directory_path() / ("orvi-ffmpeg-loading-" + std::to_string(getpid()) + ".wav");
};

TEST_F(FfmpegLoadingTest, NothingIsMappedUntilAPlayerOpensAFile) {
    EXPECT_EQ(orvi::test::mappedFfmpegLibraries(), std::set<std::string>{});
    auto item = openWav();
    EXPECT_EQ(item->statusValue(), PlayerItemStatus::ReadyToPlay) << item->error().value_or("");
    EXPECT_EQ(orvi::test::mappedFfmpegLibraries(), orvi::test::kAllFfmpegLibraries);
    EXPECT_EQ(ffmpegLoadFailure(), std::nullopt);
    // Too late to name another file once loaded.
    EXPECT_FALSE(setFfmpegLibraryFile("libavcodec", "libavcodec.so.1"));
}

struct UnloadableCase {
    const char* library;
    const char* file;
    const char* expected;  // in the log line and the item's error
};

void PrintTo(const UnloadableCase& c, std::ostream* os) {
    *os << c.library << " from " << c.file;
}

class FfmpegUnloadableTest : public FfmpegLoadingTest,
                             public ::testing::WithParamInterface<UnloadableCase> {};

TEST_P(FfmpegUnloadableTest, OneClearErrorAndEveryCallFailsAsTheApiDoes) {
    const UnloadableCase& c = GetParam();
    EXPECT_FALSE(setFfmpegLibraryFile("libavfilter", c.file));  // not one of ours
    ASSERT_TRUE(setFfmpegLibraryFile(c.library, c.file));
    ScopedLogCapture log;

    for (int attempt = 0; attempt < 2; ++attempt) {
        auto item = openWav();
        EXPECT_EQ(item->statusValue(), PlayerItemStatus::Failed);
        EXPECT_NE(item->error().value_or("").find(c.expected), std::string::npos)
            << item->error().value_or("");
    }
    std::vector<LogLine> lines;
    for (const auto& line : log.sink().lines()) {
        if (line.tag == "ffmpeg") lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 1u);  // once, however many calls fail
    EXPECT_EQ(lines[0].level, LogLevel::Error);
    EXPECT_NE(lines[0].text.find(c.expected), std::string::npos) << lines[0].text;
    ASSERT_TRUE(ffmpegLoadFailure());
    EXPECT_NE(ffmpegLoadFailure()->find(c.expected), std::string::npos);

    // What the callers' error paths see.
    EXPECT_EQ(avformat_alloc_context(), nullptr);
    EXPECT_EQ(avcodec_find_decoder(AV_CODEC_ID_H264), nullptr);
    AVFormatContext* format = nullptr;
    EXPECT_EQ(avformat_open_input(&format, wav_.c_str(), nullptr, nullptr), AVERROR(ENOSYS));
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    EXPECT_LT(av_strerror(AVERROR(ENOSYS), text, sizeof text), 0);
    EXPECT_STREQ(text, "Function not implemented");
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, FfmpegUnloadableTest,
    ::testing::Values(
        // No such file: dlerror() names it.
        UnloadableCase{
            "libavformat", "libavformat.so.0-missing",
            "cannot load libavformat (libavformat.so.0-missing): libavformat.so.0-missing: cannot open"},
        // A library without the functions: the first one missing is named.
        UnloadableCase{"libswscale", "libz.so.1", "libswscale (libz.so.1) has no sws_"}),
    [](const auto& info) { return std::string(info.param.library).substr(3); });

}  // namespace
