// A multipart/form-data body (RFC 7578): text fields and file parts, in the order added.
// Names and file names are quoted; a double quote, CR or LF in them is percent-encoded so no part
// header can be forged.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

class MultipartForm {
public:
    // A fresh random boundary.
    MultipartForm();
    explicit MultipartForm(std::string boundary) : boundary_(std::move(boundary)) {}

    void addField(std::string name, std::string value);
    void addData(std::string name, std::string fileName, std::string contentType, std::string bytes);
    // Adds the file's content as a part; false (and no part) when the file cannot be read.
    bool addFile(std::string name, std::string fileName, std::string contentType,
                 const std::filesystem::path& path);

    const std::string& boundary() const { return boundary_; }
    // "multipart/form-data; boundary=…"
    std::string contentType() const;
    std::string body() const;
    size_t partCount() const { return parts_.size(); }

private:
    struct Part {
        std::string name;
        bool isFile = false;
        std::string fileName;
        std::string contentType;
        std::string content;
    };
    std::string boundary_;
    std::vector<Part> parts_;
};

}  // namespace platform
