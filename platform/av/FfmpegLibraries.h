// FFmpeg's libraries (libavutil, libavcodec, libavformat, libswresample, libswscale), loaded on
// first use. No program links them: the FFmpeg functions the player, the camera pipeline and the
// H.264 decoder call are defined in FfmpegLibraries.cpp under FFmpeg's own names and prototypes,
// hidden inside the program, and each forwards to the library's function. The first call from any
// thread loads the five libraries with dlopen, by the sonames of the headers the code was built
// with (libavcodec.so.59 for LIBAVCODEC_VERSION_MAJOR 59), and resolves every function once; the
// other threads wait for it. A process that never plays, decodes or reads a video file maps none of
// them (and none of the seventy libraries they bring in).
//
// When a library cannot be loaded or lacks a function, one line is logged (tag "ffmpeg", the
// library and dlerror()) and every call fails as its API does: AVERROR(ENOSYS), a null pointer, or
// nothing for a function without a result.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Loads the libraries if no call has yet: nothing when they are loaded, else why they are not (the
// line that was logged).
std::optional<std::string> ffmpegLoadFailure();

// Tests: the file dlopen is given for `library` ("libavutil", "libavcodec", "libavformat",
// "libswresample", "libswscale") in place of its soname. Takes effect only before the first load;
// false for another name or once the libraries were loaded (or failed to load).
bool setFfmpegLibraryFile(std::string_view library, std::string file);

}  // namespace platform
