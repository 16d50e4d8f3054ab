/*
 * Cuts a byte stream into JSON objects at the NUL bytes, keeping an unfinished frame in the buffer
 * between calls; the first bad frame sets a status that makes each later feed return at once.
 */
#include "platform/web/DevToolsPipe.h"

#include "platform/core/Log.h"

namespace platform {

DevToolsFrameReader::Status DevToolsFrameReader::feed(std::string_view bytes, std::vector<Json>& out) {
    while (status_ == Status::Ok && !bytes.empty()) {
        const auto end = bytes.find('\0');
        const std::size_t take = end == std::string_view::npos ? bytes.size() : end;
        // The size is tested before the append, so the buffer never passes the cap: with a cap of
        // 10 and 6 bytes held, 5 more are refused before any NUL arrives.
        if (buffer_.size() + take > maxFrameBytes_) {
            logError("WebView", "a DevTools frame over {} bytes; the stream is dropped", maxFrameBytes_);
            status_ = Status::Oversized;
            buffer_.clear();
            break;
        }
        buffer_.append(bytes.substr(0, take));
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
        auto parsed =
            parseJson(buffer_, JsonParseOptions{.allowFragments = false, .maxBytes = maxFrameBytes_});
        buffer_.clear();
        if (!parsed || !parsed.value().is_object()) {
            logError("WebView", "a DevTools frame that is not a JSON object; the stream is dropped");
            status_ = Status::Malformed;
            break;
        }
        out.push_back(std::move(parsed.value()));
    }
    return status_;
}

}  // namespace platform
