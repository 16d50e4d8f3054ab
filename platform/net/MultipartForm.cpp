/*
 * Collects text and file parts in memory and joins them into one request body. Fields, raw bytes
 * and files all end up in the same ordered part list, which body() walks afresh on each call.
 * contentType() must be sent with that body, since both carry the same boundary.
 */
#include "platform/net/MultipartForm.h"

#include <fmt/format.h>
#include <fstream>
#include <random>
#include <sstream>

namespace platform {
namespace {

// Turns a"b into "a%22b", outer quotes included; a percent sign passes through as it is.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"':
                out += "%22";
                break;
            case '\r':
                out += "%0D";
                break;
            case '\n':
                out += "%0A";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

// Keeps the value on one header line; a CRLF pair becomes two spaces.
std::string headerValue(const std::string& s) {
    std::string out;
    for (char c : s) out += (c == '\r' || c == '\n') ? ' ' : c;
    return out;
}

}  // namespace

MultipartForm::MultipartForm() {
    std::random_device rd;
    // Two 32-bit draws fill the 64-bit seed; the cast has to come before the shift, which would
    // otherwise be as wide as its operand.
    std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
    boundary_ = fmt::format("Boundary+{:016X}{:016X}", gen(), gen());
}

void MultipartForm::addField(std::string name, std::string value) {
    parts_.push_back(Part{std::move(name), false, {}, {}, std::move(value)});
}

void MultipartForm::addData(std::string name, std::string fileName, std::string contentType,
                            std::string bytes) {
    parts_.push_back(
        Part{std::move(name), true, std::move(fileName), std::move(contentType), std::move(bytes)});
}

bool MultipartForm::addFile(std::string name, std::string fileName, std::string contentType,
                            const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    // An empty file sets only the failbit of content, which is not tested, so it is added as a
    // part with no bytes.
    content << in.rdbuf();
    if (in.bad()) return false;
    addData(std::move(name), std::move(fileName), std::move(contentType), std::move(content).str());
    return true;
}

std::string MultipartForm::contentType() const {
    return "multipart/form-data; boundary=" + boundary_;
}

std::string MultipartForm::body() const {
    std::string out;
    for (const Part& p : parts_) {
        out += "--" + boundary_ + "\r\n";
        out += "Content-Disposition: form-data; name=" + quoted(p.name);
        if (p.isFile) {
            out += "; filename=" + quoted(p.fileName) + "\r\n";
            out += "Content-Type: " +
                   headerValue(p.contentType.empty() ? "application/octet-stream" : p.contentType);
        }
        // Ends the last header line, whichever branch wrote it, and adds the blank line before the
        // content; a header added above must therefore leave off its own CRLF.
        out += "\r\n\r\n";
        out += p.content;
        out += "\r\n";
    }
    out += "--" + boundary_ + "--\r\n";
    return out;
}

}  // namespace platform
