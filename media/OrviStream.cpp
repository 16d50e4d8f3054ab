/*
 * Builds a stream description from separate values; the view is not among them and stays null
 * until someone sets it.
 */
#include "media/OrviStream.h"

// Parameters hide the fields of the same name inside the initialisers, so ip(std::move(ip)) moves
// the argument into the field.
OrviStream::OrviStream(int64_t aid, int64_t vid, int32_t width, int32_t height, int32_t startBitrate,
                       int32_t maxBitrate, int32_t minBitrate, int32_t targetBitrate, int32_t avgBitrate,
                       int32_t maxFramerate, int32_t contentType, int32_t videoType,
                       std::optional<std::string> ip, int32_t videoCodecCode, int32_t audioCodecCode,
                       std::optional<std::string> serverGroup, int64_t /*streamId*/)
    : aid(aid),
      vid(vid),
      width(width),
      height(height),
      start_bitrate(startBitrate),
      max_bitrate(maxBitrate),
      min_bitrate(minBitrate),
      target_bitrate(targetBitrate),
      avg_bitrate(avgBitrate),
      max_framerate(maxFramerate),
      content_type(contentType),
      video_type(videoType),
      ip(std::move(ip)),
      video_codec_code(videoCodecCode),
      audio_codec_code(audioCodecCode),
      server_group(std::move(serverGroup)) {}
