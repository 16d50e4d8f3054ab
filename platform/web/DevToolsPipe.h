// The browser's side of the DevTools pipe, as this process reads it: JSON objects, each ended by a
// NUL byte, in whatever pieces the pipe hands over.
//
//   platform::DevToolsFrameReader reader(64u << 20);
//   std::vector<platform::Json> messages;
//   if (reader.feed(chunk, messages) != platform::DevToolsFrameReader::Status::Ok) { /* restart */ }
#pragma once

#include "platform/json/Json.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class DevToolsFrameReader {
public:
    enum class Status { Ok, Malformed, Oversized };

    explicit DevToolsFrameReader(std::size_t maxFrameBytes) : maxFrameBytes_(maxFrameBytes) {}

    // Appends `bytes`; every frame they complete is parsed and appended to `out`. A frame that is
    // not a JSON object (Malformed) or longer than the cap (Oversized) ends the stream: the reader
    // answers that status from then on and takes nothing more.
    Status feed(std::string_view bytes, std::vector<Json>& out);

    Status status() const { return status_; }
    // Bytes of an unfinished frame held (a stream that ends here was truncated).
    std::size_t pending() const { return buffer_.size(); }

private:
    std::size_t maxFrameBytes_;
    std::string buffer_;
    Status status_ = Status::Ok;
};

}  // namespace platform
