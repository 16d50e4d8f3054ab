/*
 * Loads the FFmpeg libraries at run time and defines their functions under the usual names, so
 * calling code is written as if it were linked to them. The first forwarded call runs the loader,
 * which opens each library in dependency order and looks up each listed function. The resulting
 * table is complete or entirely null, and it stays that way for the life of the process. With a
 * null table the forwarders return an error code or null, or do nothing. File names can be
 * replaced only before loading starts.
 */
#include "platform/av/FfmpegLibraries.h"

#include "platform/core/Log.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version.h>
#include <libavformat/avformat.h>
#include <libavformat/version.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/version.h>
#include <libswresample/swresample.h>
#include <libswresample/version.h>
#include <libswscale/swscale.h>
#include <libswscale/version.h>
}

namespace platform {

namespace {

constexpr std::string_view kFfmpegLibrariesTag = "ffmpeg";

// In the order they depend on one another.
enum FfmpegLibrary : size_t { kAvUtil, kSwResample, kSwScale, kAvCodec, kAvFormat, kFfmpegLibraryCount };

struct FfmpegLibraryName {
    std::string_view name;
    int major;  // of the headers the code is built with: the soname's number
};

// Indexed by FfmpegLibrary, so the entries must stay in the order of that enum.
constexpr std::array<FfmpegLibraryName, kFfmpegLibraryCount> kFfmpegLibraryNames{{
    {"libavutil", LIBAVUTIL_VERSION_MAJOR},
    {"libswresample", LIBSWRESAMPLE_VERSION_MAJOR},
    {"libswscale", LIBSWSCALE_VERSION_MAJOR},
    {"libavcodec", LIBAVCODEC_VERSION_MAJOR},
    {"libavformat", LIBAVFORMAT_VERSION_MAJOR},
}};

// Every FFmpeg function the code calls, with its library. A function called anywhere else joins
// this list and gets a forwarding definition below; until then the program does not link, as
// nothing else defines it.
#define ORVI_FFMPEG_FUNCTIONS(X)               \
    X(kAvUtil, av_dict_free)                   \
    X(kAvUtil, av_dict_set)                    \
    X(kAvUtil, av_frame_alloc)                 \
    X(kAvUtil, av_frame_free)                  \
    X(kAvUtil, av_frame_move_ref)              \
    X(kAvUtil, av_frame_unref)                 \
    X(kAvUtil, av_strerror)                    \
    X(kAvCodec, av_packet_alloc)               \
    X(kAvCodec, av_packet_free)                \
    X(kAvCodec, av_packet_unref)               \
    X(kAvCodec, avcodec_alloc_context3)        \
    X(kAvCodec, avcodec_find_decoder)          \
    X(kAvCodec, avcodec_flush_buffers)         \
    X(kAvCodec, avcodec_free_context)          \
    X(kAvCodec, avcodec_open2)                 \
    X(kAvCodec, avcodec_parameters_to_context) \
    X(kAvCodec, avcodec_receive_frame)         \
    X(kAvCodec, avcodec_send_packet)           \
    X(kAvFormat, av_find_best_stream)          \
    X(kAvFormat, av_read_frame)                \
    X(kAvFormat, av_seek_frame)                \
    X(kAvFormat, avformat_alloc_context)       \
    X(kAvFormat, avformat_close_input)         \
    X(kAvFormat, avformat_find_stream_info)    \
    X(kAvFormat, avformat_open_input)          \
    X(kAvFormat, avformat_seek_file)           \
    X(kSwResample, swr_alloc_set_opts2)        \
    X(kSwResample, swr_convert)                \
    X(kSwResample, swr_free)                   \
    X(kSwResample, swr_get_out_samples)        \
    X(kSwResample, swr_init)                   \
    X(kSwScale, sws_freeContext)               \
    X(kSwScale, sws_getCachedContext)          \
    X(kSwScale, sws_scale)

// The libraries' functions; all null when they could not be loaded.
struct FfmpegFunctions {
// The leading :: picks FFmpeg's declaration rather than the member being declared. decltype only
// takes the type from the header, so the table itself needs no linked symbol.
#define ORVI_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    ORVI_FFMPEG_FUNCTIONS(ORVI_FFMPEG_POINTER)
#undef ORVI_FFMPEG_POINTER
};

// The mutex guards the file names, the started flag and the failure text. The function table is
// kept apart, in ffmpegFunctions.
struct FfmpegLoader {
    FfmpegLoader() {
        for (size_t i = 0; i < kFfmpegLibraryCount; ++i) {
            // Builds the versioned name: libavutil with major N becomes libavutil.so.N. Asking for
            // the major of the headers matters because struct layouts may differ between majors,
            // and the calling code was compiled against these.
            files[i] = fmt::format("{}.so.{}", kFfmpegLibraryNames[i].name, kFfmpegLibraryNames[i].major);
        }
    }
    std::mutex mu;
    std::array<std::string, kFfmpegLibraryCount> files;  // what dlopen is given
    bool started = false;
    // Stays empty until a load fails, so an empty value read after loading means success.
    std::optional<std::string> failure;
};

FfmpegLoader& ffmpegLoader() {
    // Never destroyed: a player's engine thread may still be loading while the process exits.
    static auto* loader = new FfmpegLoader;
    return *loader;
}

std::string dlerrorText() {
    // dlerror clears its message when read, so it is called once and the result kept. It may
    // return null, which must not reach a std::string.
    const char* text = dlerror();
    return text ? text : "unknown error";
}

FfmpegFunctions loadFfmpegFunctions() {
    FfmpegLoader& loader = ffmpegLoader();
    // Held for the whole load, so a concurrent setFfmpegLibraryFile waits and then finds loading
    // already started, instead of changing a name halfway through.
    std::lock_guard lock(loader.mu);
    loader.started = true;
    std::array<void*, kFfmpegLibraryCount> handles{};
    // Libraries that did load stay loaded (and unused): unloading them would drop what their
    // initialisers allocated, and nothing here calls into them again.
    const auto fail = [&](std::string why) {
        logError(kFfmpegLibrariesTag,
                 "FFmpeg is not available, media files and H.264 pictures cannot be decoded: {}", why);
        loader.failure = std::move(why);
        // Returns a fresh table, dropping any pointers already found, so callers never meet a
        // half-filled one.
        return FfmpegFunctions{};
    };
    const auto library = [&](size_t i) {
        return fmt::format("{} ({})", kFfmpegLibraryNames[i].name, loader.files[i]);
    };
    for (size_t i = 0; i < kFfmpegLibraryCount; ++i) {
        // RTLD_NOW makes a missing dependency symbol fail here, where it can be reported, and not
        // in the middle of playback. RTLD_LOCAL keeps the library's symbols from being offered to
        // libraries loaded later.
        handles[i] = dlopen(loader.files[i].c_str(), RTLD_NOW | RTLD_LOCAL);
        // The first failure ends the load, so the reported reason names the earliest library in
        // the dependency order that could not be opened.
        if (!handles[i]) return fail(fmt::format("cannot load {}: {}", library(i), dlerrorText()));
    }
    FfmpegFunctions functions;
// For the entry (kAvUtil, av_dict_free) this looks up "av_dict_free" in handles[kAvUtil] and
// stores it in the member of that name. The return leaves loadFfmpegFunctions itself, because the
// macro expands in its body.
#define ORVI_FFMPEG_RESOLVE(lib, name)                                                       \
    functions.name = reinterpret_cast<decltype(functions.name)>(dlsym(handles[lib], #name)); \
    if (!functions.name) return fail(fmt::format("{} has no {}: {}", library(lib), #name, dlerrorText()));
    ORVI_FFMPEG_FUNCTIONS(ORVI_FFMPEG_RESOLVE)
#undef ORVI_FFMPEG_RESOLVE
    return functions;
}

// Loaded by the first call from any thread; the others wait for it.
const FfmpegFunctions& ffmpegFunctions() {
    // A function-local static is initialised once, even when threads race. A failed load is
    // therefore not tried again.
    static const FfmpegFunctions functions = loadFfmpegFunctions();
    return functions;
}

// FFmpeg reports errors as negative numbers, and AVERROR negates the errno, so callers that test
// for a result below zero treat a missing library like any other failure.
constexpr int kFfmpegUnavailable = AVERROR(ENOSYS);

}  // namespace

std::optional<std::string> ffmpegLoadFailure() {
    // Forces the load, so the answer is final. It must come before the lock below: loading takes
    // the same mutex, which is not recursive, and would deadlock.
    ffmpegFunctions();
    FfmpegLoader& loader = ffmpegLoader();
    std::lock_guard lock(loader.mu);
    return loader.failure;
}

// Takes the plain name, such as "libavcodec", and hands the file to dlopen unchanged: one with a
// slash is opened as a path, one without is searched for. Returns false for an unknown name or
// once loading has started.
bool setFfmpegLibraryFile(std::string_view library, std::string file) {
    FfmpegLoader& loader = ffmpegLoader();
    std::lock_guard lock(loader.mu);
    if (loader.started) return false;
    for (size_t i = 0; i < kFfmpegLibraryCount; ++i) {
        if (kFfmpegLibraryNames[i].name == library) {
            loader.files[i] = std::move(file);
            return true;
        }
    }
    return false;
}

}  // namespace platform

// The functions under FFmpeg's names, with the prototypes of its headers (the compiler rejects one
// that differs). Hidden: they bind only the calls of this program's own code. The program never
// exports them, even linked with -rdynamic, so the libraries loaded here (and any other library)
// bind to FFmpeg's real functions.
#pragma GCC visibility push(hidden)
extern "C" {

// libavutil

void av_dict_free(AVDictionary** m) {
    // The pointer comes from dlsym on the library's own handle, so this calls FFmpeg's function
    // and not this one again. The remaining forwarders work the same way.
    if (const auto loaded = platform::ffmpegFunctions().av_dict_free) loaded(m);
}

int av_dict_set(AVDictionary** pm, const char* key, const char* value, int flags) {
    // When unavailable, *pm is not touched, so a dictionary that began as null stays null and
    // needs no freeing.
    const auto loaded = platform::ffmpegFunctions().av_dict_set;
    return loaded ? loaded(pm, key, value, flags) : platform::kFfmpegUnavailable;
}

AVFrame* av_frame_alloc(void) {
    // Null is also FFmpeg's answer when memory runs out, so a caller's check for a failed
    // allocation covers a missing library too.
    const auto loaded = platform::ffmpegFunctions().av_frame_alloc;
    return loaded ? loaded() : nullptr;
}

void av_frame_free(AVFrame** frame) {
    // Doing nothing leaks nothing: since the table is all or nothing, a missing av_frame_free
    // means av_frame_alloc never returned a frame.
    if (const auto loaded = platform::ffmpegFunctions().av_frame_free) loaded(frame);
}

void av_frame_move_ref(AVFrame* dst, AVFrame* src) {
    // Without the library both frames stay as they are, and the source is not reset.
    if (const auto loaded = platform::ffmpegFunctions().av_frame_move_ref) loaded(dst, src);
}

void av_frame_unref(AVFrame* frame) {
    if (const auto loaded = platform::ffmpegFunctions().av_frame_unref) loaded(frame);
}

int av_strerror(int errnum, char* errbuf, size_t errbuf_size) {
    if (const auto loaded = platform::ffmpegFunctions().av_strerror)
        return loaded(errnum, errbuf, errbuf_size);
    // As FFmpeg does for a code it has no text for: the system's text of the errno it wraps.
    if (errbuf && errbuf_size > 0) {
        char text[128];
        // This use relies on the GNU strerror_r, which returns the text and may leave the buffer
        // unused, so the return value is printed and not the buffer. AVUNERROR turns the negative
        // code back into an errno, and snprintf cuts the text to fit and terminates it.
        std::snprintf(errbuf, errbuf_size, "%s", strerror_r(AVUNERROR(errnum), text, sizeof text));
    }
    // Negative even though text was written; callers can still print the buffer.
    return platform::kFfmpegUnavailable;
}

// libavcodec

AVPacket* av_packet_alloc(void) {
    // As with frames, null stands for both a failed allocation and a missing library.
    const auto loaded = platform::ffmpegFunctions().av_packet_alloc;
    return loaded ? loaded() : nullptr;
}

void av_packet_free(AVPacket** pkt) {
    if (const auto loaded = platform::ffmpegFunctions().av_packet_free) loaded(pkt);
}

void av_packet_unref(AVPacket* pkt) {
    if (const auto loaded = platform::ffmpegFunctions().av_packet_unref) loaded(pkt);
}

AVCodecContext* avcodec_alloc_context3(const AVCodec* codec) {
    // A caller must check for null before setting fields on the context, as it would after a
    // failed allocation.
    const auto loaded = platform::ffmpegFunctions().avcodec_alloc_context3;
    return loaded ? loaded(codec) : nullptr;
}

const AVCodec* avcodec_find_decoder(enum AVCodecID id) {
    // Null is FFmpeg's own way of saying it has no decoder for the id, so a missing library looks
    // like an unsupported codec. ffmpegLoadFailure tells the two apart.
    const auto loaded = platform::ffmpegFunctions().avcodec_find_decoder;
    return loaded ? loaded(id) : nullptr;
}

void avcodec_flush_buffers(AVCodecContext* avctx) {
    if (const auto loaded = platform::ffmpegFunctions().avcodec_flush_buffers) loaded(avctx);
}

void avcodec_free_context(AVCodecContext** avctx) {
    if (const auto loaded = platform::ffmpegFunctions().avcodec_free_context) loaded(avctx);
}

int avcodec_open2(AVCodecContext* avctx, const AVCodec* codec, AVDictionary** options) {
    // On success FFmpeg leaves the options it did not recognise in the dictionary, which the
    // caller still has to free.
    const auto loaded = platform::ffmpegFunctions().avcodec_open2;
    return loaded ? loaded(avctx, codec, options) : platform::kFfmpegUnavailable;
}

int avcodec_parameters_to_context(AVCodecContext* codec, const AVCodecParameters* par) {
    const auto loaded = platform::ffmpegFunctions().avcodec_parameters_to_context;
    return loaded ? loaded(codec, par) : platform::kFfmpegUnavailable;
}

int avcodec_receive_frame(AVCodecContext* avctx, AVFrame* frame) {
    // The fallback differs from AVERROR(EAGAIN) and AVERROR_EOF, which mean "send more" and
    // "drained", so a decode loop sees a real error and does not keep waiting for a frame.
    const auto loaded = platform::ffmpegFunctions().avcodec_receive_frame;
    return loaded ? loaded(avctx, frame) : platform::kFfmpegUnavailable;
}

int avcodec_send_packet(AVCodecContext* avctx, const AVPacket* avpkt) {
    // The packet still belongs to the caller whatever the result, and the caller unreferences it.
    const auto loaded = platform::ffmpegFunctions().avcodec_send_packet;
    return loaded ? loaded(avctx, avpkt) : platform::kFfmpegUnavailable;
}

// libavformat

int av_find_best_stream(AVFormatContext* ic, enum AVMediaType type, int wanted_stream_nb, int related_stream,
                        const AVCodec** decoder_ret, int flags) {
    // Success is a stream index, and 0 is a valid one, so the fallback has to be negative.
    // *decoder_ret is not written when the library is missing.
    const auto loaded = platform::ffmpegFunctions().av_find_best_stream;
    return loaded ? loaded(ic, type, wanted_stream_nb, related_stream, decoder_ret, flags)
                  : platform::kFfmpegUnavailable;
}

int av_read_frame(AVFormatContext* s, AVPacket* pkt) {
    // Not AVERROR_EOF, so a missing library is not mistaken for the normal end of the file.
    const auto loaded = platform::ffmpegFunctions().av_read_frame;
    return loaded ? loaded(s, pkt) : platform::kFfmpegUnavailable;
}

int av_seek_frame(AVFormatContext* s, int stream_index, int64_t timestamp, int flags) {
    const auto loaded = platform::ffmpegFunctions().av_seek_frame;
    return loaded ? loaded(s, stream_index, timestamp, flags) : platform::kFfmpegUnavailable;
}

AVFormatContext* avformat_alloc_context(void) {
    // Callers may allocate a context before opening, for instance to set an interrupt callback,
    // and must check for null before doing so.
    const auto loaded = platform::ffmpegFunctions().avformat_alloc_context;
    return loaded ? loaded() : nullptr;
}

void avformat_close_input(AVFormatContext** s) {
    // FFmpeg frees the context and sets the caller's pointer to null, so closing twice through the
    // same pointer does no harm.
    if (const auto loaded = platform::ffmpegFunctions().avformat_close_input) loaded(s);
}

int avformat_find_stream_info(AVFormatContext* ic, AVDictionary** options) {
    const auto loaded = platform::ffmpegFunctions().avformat_find_stream_info;
    return loaded ? loaded(ic, options) : platform::kFfmpegUnavailable;
}

int avformat_open_input(AVFormatContext** ps, const char* url, const AVInputFormat* fmt,
                        AVDictionary** options) {
    if (const auto loaded = platform::ffmpegFunctions().avformat_open_input)
        return loaded(ps, url, fmt, options);
    // On failure the context is gone: without the library none can have been allocated.
    if (ps) *ps = nullptr;
    return platform::kFfmpegUnavailable;
}

int avformat_seek_file(AVFormatContext* s, int stream_index, int64_t min_ts, int64_t ts, int64_t max_ts,
                       int flags) {
    // FFmpeg seeks as close to ts as it can while staying between min_ts and max_ts. The limits
    // pass through unchecked.
    const auto loaded = platform::ffmpegFunctions().avformat_seek_file;
    return loaded ? loaded(s, stream_index, min_ts, ts, max_ts, flags) : platform::kFfmpegUnavailable;
}

// libswresample

int swr_alloc_set_opts2(struct SwrContext** ps, AVChannelLayout* out_ch_layout,
                        enum AVSampleFormat out_sample_fmt, int out_sample_rate,
                        AVChannelLayout* in_ch_layout, enum AVSampleFormat in_sample_fmt, int in_sample_rate,
                        int log_offset, void* log_ctx) {
    // The context comes back through ps and the return value is only a status. Without the library
    // *ps is left alone, so it should start as null.
    const auto loaded = platform::ffmpegFunctions().swr_alloc_set_opts2;
    return loaded ? loaded(ps, out_ch_layout, out_sample_fmt, out_sample_rate, in_ch_layout, in_sample_fmt,
                           in_sample_rate, log_offset, log_ctx)
                  : platform::kFfmpegUnavailable;
}

int swr_convert(struct SwrContext* s, uint8_t** out, int out_count, const uint8_t** in, int in_count) {
    // Returns the number of samples written per channel, or a negative error. A null input, which
    // drains what the resampler still holds, passes through unchanged.
    const auto loaded = platform::ffmpegFunctions().swr_convert;
    return loaded ? loaded(s, out, out_count, in, in_count) : platform::kFfmpegUnavailable;
}

void swr_free(struct SwrContext** s) {
    if (const auto loaded = platform::ffmpegFunctions().swr_free) loaded(s);
}

int swr_get_out_samples(struct SwrContext* s, int in_samples) {
    // The result is an upper bound used to size the output buffer, so it has to be checked for a
    // negative value before it becomes a size.
    const auto loaded = platform::ffmpegFunctions().swr_get_out_samples;
    return loaded ? loaded(s, in_samples) : platform::kFfmpegUnavailable;
}

int swr_init(struct SwrContext* s) {
    // Needed after the options are set and before the first swr_convert.
    const auto loaded = platform::ffmpegFunctions().swr_init;
    return loaded ? loaded(s) : platform::kFfmpegUnavailable;
}

// libswscale

void sws_freeContext(struct SwsContext* swsContext) {
    // Takes the pointer by value, unlike swr_free, so the caller's own pointer is not cleared and
    // must not be used afterwards.
    if (const auto loaded = platform::ffmpegFunctions().sws_freeContext) loaded(swsContext);
}

struct SwsContext* sws_getCachedContext(struct SwsContext* context, int srcW, int srcH,
                                        enum AVPixelFormat srcFormat, int dstW, int dstH,
                                        enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter,
                                        SwsFilter* dstFilter, const double* param) {
    // FFmpeg returns the given context if it still fits the sizes and formats; otherwise it frees
    // that one and makes another. The caller must therefore replace its old pointer with the
    // result. A null fallback loses nothing, as no context can exist without the library.
    const auto loaded = platform::ffmpegFunctions().sws_getCachedContext;
    return loaded ? loaded(context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter,
                           param)
                  : nullptr;
}

int sws_scale(struct SwsContext* c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY,
              int srcSliceH, uint8_t* const dst[], const int dstStride[]) {
    // Success is the height of the slice written, so the negative fallback cannot be confused with
    // a row count.
    const auto loaded = platform::ffmpegFunctions().sws_scale;
    return loaded ? loaded(c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride)
                  : platform::kFfmpegUnavailable;
}

}  // extern "C"
#pragma GCC visibility pop
