#include "foundation/log/OVLogManager.h"

#include "foundation/catalog/OVApiRoomInManager.h"
#include "foundation/log/MediaEngineFacts.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/net/RequestTimings.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/storage/FileManager.h"
#include "platform/storage/Sandbox.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTag = "log";

std::mutex& transportMutex() {
    static std::mutex mu;
    return mu;
}

OVLogManager::Transport& installedTransport() {
    static OVLogManager::Transport t = OVLogManager::defaultTransport();
    return t;
}

// The whole content of a file; nothing for a folder, a missing file or a read error.
std::optional<std::string> readFile(const std::string& path) {
    auto content = platform::FileManager::readFile(path);
    if (!content) return std::nullopt;
    return std::move(content).value();
}

uint64_t fileSize(const std::string& path) {
    return platform::FileManager::fileSize(path).value_or(0);
}

// Accepted: the request layer delivered a reply and no error, and the reply is not a service error
// object. Outcomes without a reply (bytes that do not parse, codes the request layer handles
// itself) keep the records: they are sent again with the next upload.
bool collectorAccepted(const std::optional<platform::Json>& reply,
                       const std::optional<platform::NetError>& error) {
    if (error || !reply) return false;
    if (!reply->is_object()) return true;
    const auto it = reply->find("errorcode");
    if (it == reply->end()) return true;
    if (it->is_number()) return it->get<double>() == 0;
    if (it->is_string()) return it->get<std::string>() == "0";
    return false;
}

// An upload whose completion has not come after this long is given up (the request layer runs no
// completion for some replies); a later upload may then start, and the late completion is ignored.
double abandonAfterSeconds() {
    return 3.0 * orvi::RequestTimings::current().jsonSeconds;
}

}  // namespace

OVLogManager::Transport OVLogManager::defaultTransport() {
    Transport t;
    t.postRecords = [](const platform::Json& records, std::function<void(bool)> done) {
        OVBasePost::postWithParameters(records,
                                       OVApiRoomInManager::sharedInstance().clientproducerPushdataURL(),
                                       [done = std::move(done)](std::optional<platform::Json> reply,
                                                                std::optional<platform::NetError> error) {
                                           done(collectorAccepted(reply, error));
                                       });
    };
    t.uploadFile = [](const std::string& localPath, const std::string& upFileName,
                      const platform::Json& parameters, const std::string& url,
                      std::function<void(bool)> done) {
        // Accepted: the upload endpoint answered (its bytes are the stored file's URL) without error.
        OVBasePost::postWithParameters(parameters, url, std::nullopt, {upFileName}, std::nullopt, localPath,
                                       [done = std::move(done)](std::optional<std::string> data,
                                                                std::optional<platform::NetError> error) {
                                           done(data.has_value() && !error);
                                       });
    };
    t.uploadURL = [](int64_t logType) {
        const auto& catalogue = OVApiRoomInManager::sharedInstance();
        return logType == 0 ? catalogue.uploadrequestURL() : catalogue.logfileUploadURL();
    };
    return t;
}

void OVLogManager::setTransport(Transport transport) {
    Transport d = defaultTransport();
    if (!transport.postRecords) transport.postRecords = std::move(d.postRecords);
    if (!transport.uploadFile) transport.uploadFile = std::move(d.uploadFile);
    if (!transport.uploadURL) transport.uploadURL = std::move(d.uploadURL);
    std::lock_guard lock(transportMutex());
    installedTransport() = std::move(transport);
}

OVLogManager::Transport OVLogManager::transport() const {
    std::lock_guard lock(transportMutex());
    return installedTransport();
}

OVLogManager& OVLogManager::instance() {
    static OVLogManager manager;
    return manager;
}

OVLogManager::OVLogManager() : queue_(platform::DispatchQueue::createSerial("OVLogManagerQueue")) {}

std::atomic<int64_t>* OVLogManager::counter(int64_t logType) {
    switch (logType) {
        case 0:
            return &logNum_;
        case 1:
            return &ovSdkLogNum_;
        case 2:
            return &ovSDKStreamLogNum_;
        default:
            return nullptr;
    }
}

std::optional<std::string> OVLogManager::creatFile(std::string_view fileName) {
    const std::string path = platform::documentsDirectory() + "/" + std::string(fileName);
    std::error_code ec;
    if (fs::exists(path, ec)) return path;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        platform::logError(kTag, "cannot create log file {}: {}", path, std::strerror(errno));
        return std::nullopt;
    }
    ::close(fd);
    return path;
}

bool OVLogManager::writeData(std::string_view data, int fileHandle, WriteError* error) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fileHandle, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (error != nullptr) *error = {"MyStuff", 123, "Failed to write data"};
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool OVLogManager::appendLine(const std::string& path, std::string_view line) {
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        platform::logError(kTag, "cannot open log file {}: {}", path, std::strerror(errno));
        return false;
    }
    // A line cut short earlier (the process ended mid-write) is closed first, so this record is
    // not glued to it.
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') text.push_back('\n');
    }
    text.append(line);
    text.push_back('\n');
    WriteError error;
    const bool ok = writeData(text, fd, &error);
    if (!ok) platform::logError(kTag, "{} ({}: {})", error.description, path, std::strerror(errno));
    ::close(fd);
    return ok;
}

void OVLogManager::saveLog(const OrviLogParameterModel& record, std::string_view fileName) {
    // Masked before it reaches the disk: no password, token or code in any record (D1).
    const std::string line = platform::Log::redact(platform::dumpJson(record.toJSONObject()));
    std::lock_guard lock(fileMu_);
    auto path = creatFile(fileName);
    if (!path) return;
    appendLine(*path, line);
}

void OVLogManager::uplogWithNickName(std::string_view, std::string_view, std::string_view, std::string_view,
                                     std::string_view fileName) {
    const std::string name(fileName);
    {
        std::lock_guard lock(stateMu_);
        FileState& st = files_[name];
        const double now = platform::Clock::shared().monotonic();
        if (st.uploading && now - st.startedAt < abandonAfterSeconds()) {
            st.again = true;
            return;
        }
        st.uploading = true;
        st.startedAt = now;
    }
    startUpload(name);
}

void OVLogManager::startUpload(const std::string& fileName) {
    std::string content;
    std::string path;
    uint64_t generation = 0;
    uint64_t token = 0;
    bool readable = false;
    {
        std::lock_guard lock(fileMu_);
        auto p = creatFile(fileName);
        auto text = p ? readFile(*p) : std::nullopt;
        if (text) {
            readable = true;
            path = *p;
            content = std::move(*text);
            std::lock_guard stateLock(stateMu_);
            FileState& st = files_[fileName];
            generation = st.generation;
            token = ++st.token;
            st.startedAt = platform::Clock::shared().monotonic();
        }
    }
    if (!readable) {
        platform::logWarn(kTag, "{}: no log file to upload", fileName);
        finishUpload(fileName);
        return;
    }
    // Complete lines only: the text after the last line break is not a record yet.
    const size_t end = content.rfind('\n');
    const uint64_t consumed = end == std::string::npos ? 0 : end + 1;
    platform::Json records = platform::Json::array();
    size_t skipped = 0;
    for (size_t start = 0; start < consumed;) {
        const size_t stop = content.find('\n', start);
        const std::string line = platform::Log::redact(std::string_view(content).substr(start, stop - start));
        start = stop + 1;
        auto parsed = platform::parseJson(line, {.allowFragments = false, .logErrors = false});
        auto record = parsed.ok() ? OrviLogParameterModel::fromJSONObject(parsed.value()) : std::nullopt;
        if (record) {
            records.push_back(record->toJSONObject());
        } else {
            ++skipped;
        }
    }
    if (skipped > 0)
        platform::logWarn(kTag, "{}: {} lines are not log records and are not uploaded", fileName, skipped);
    if (records.empty()) {
        finishUpload(fileName);
        return;
    }
    transport().postRecords(records, [this, fileName, path, consumed, generation, token](bool accepted) {
        {
            std::lock_guard lock(stateMu_);
            if (files_[fileName].token != token) return;  // given up meanwhile; its records are still there
        }
        if (accepted) {
            dropUploadedPart(fileName, path, consumed, generation);
        } else {
            platform::logWarn(kTag, "{}: the collector did not accept the upload; the records stay",
                              fileName);
        }
        finishUpload(fileName);
    });
}

void OVLogManager::finishUpload(const std::string& fileName) {
    bool again = false;
    {
        std::lock_guard lock(stateMu_);
        FileState& st = files_[fileName];
        again = st.again;
        st.again = false;
        st.uploading = again;
    }
    if (again) startUpload(fileName);
}

void OVLogManager::dropUploadedPart(const std::string& fileName, const std::string& path, uint64_t bytes,
                                    uint64_t generation) {
    std::lock_guard lock(fileMu_);
    {
        std::lock_guard stateLock(stateMu_);
        if (files_[fileName].generation != generation) return;  // deleted and begun anew meanwhile
    }
    auto content = readFile(path);
    if (!content || content->size() < bytes) return;
    std::error_code ec;
    if (content->size() == bytes) {
        fs::remove(path, ec);
    } else {
        // The rest goes to a temporary file that replaces the log in one step.
        const std::string tmp = path + ".rest";
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(content->data() + bytes, static_cast<std::streamsize>(content->size() - bytes));
        out.close();
        if (!out) {
            platform::logError(kTag, "cannot rewrite {}", path);
            fs::remove(tmp, ec);
            return;
        }
        fs::rename(tmp, path, ec);
    }
    if (ec) platform::logError(kTag, "cannot trim {}: {}", path, ec.message());
}

void OVLogManager::clearLog(int64_t logType, std::string_view fileName) {
    if (auto* c = counter(logType)) c->store(0);
    std::lock_guard lock(fileMu_);
    const std::string path = platform::documentsDirectory() + "/" + std::string(fileName);
    std::error_code ec;
    if (fs::exists(path, ec) && !fs::remove(path, ec))
        platform::logError(kTag, "cannot remove {}: {}", path, ec.message());
    std::lock_guard stateLock(stateMu_);
    ++files_[std::string(fileName)].generation;
}

bool OVLogManager::txtWrite(const std::string& source, const std::string& destination) {
    auto content = readFile(source);
    if (!content) return false;
    std::ofstream out(destination, std::ios::binary | std::ios::app);
    out.write(content->data(), static_cast<std::streamsize>(content->size()));
    return static_cast<bool>(out);
}

void OVLogManager::uploadFileWithlocalFilePath(const std::string& localPath, const std::string& upFileName,
                                               const platform::Json& parameters, const std::string& url,
                                               std::function<void(bool ok)> block) {
    transport().uploadFile(localPath, upFileName, parameters, url, [block = std::move(block)](bool ok) {
        if (block) block(ok);
    });
}

void OVLogManager::saveLog(const OrviLogParameterModel& record, uint64_t sizeOff, std::string_view fileName,
                           std::optional<std::string> postParameter, std::string uploadFileName,
                           int64_t logType, std::function<void(bool, const std::string&)> block) {
    queue_->async([this, record, sizeOff, name = std::string(fileName),
                   postParameter = std::move(postParameter), uploadFileName = std::move(uploadFileName),
                   logType, block = std::move(block)] {
        saveLog(record, name);
        auto* count = counter(logType);
        if (count == nullptr) return;

        std::string path;
        uint64_t size = 0;
        {
            std::lock_guard lock(fileMu_);
            path = creatFile(name).value_or("");
            size = path.empty() ? 0 : fileSize(path);
        }
        const bool due =
            static_cast<uint64_t>(std::max<int64_t>(count->load(), 0)) >= sizeOff || size > kMaxFileBytes;
        if (due) count->store(0);
        count->fetch_add(1);
        if (!block || !due || path.empty()) return;
        uint64_t token = 0;
        {
            std::lock_guard lock(stateMu_);
            FileState& st = files_[name];
            const double now = platform::Clock::shared().monotonic();
            if (st.uploading && now - st.startedAt < 3.0 * orvi::RequestTimings::current().uploadSeconds) {
                return;  // the records stay for the next round
            }
            st.uploading = true;
            st.startedAt = now;
            token = ++st.token;
        }

        // Rotation: the log's bytes so far go to the copy, which is uploaded; the log keeps growing.
        uint64_t copied = 0;
        uint64_t generation = 0;
        std::optional<std::string> copy;
        {
            std::lock_guard lock(fileMu_);
            copy = creatFile("copy" + name);
            copied = fileSize(path);
            if (copy && !txtWrite(path, *copy)) copy.reset();
            std::lock_guard stateLock(stateMu_);
            generation = files_[name].generation;
        }
        if (!copy) {
            std::lock_guard lock(stateMu_);
            if (files_[name].token == token) files_[name].uploading = false;
            return;
        }
        block(true, *copy);

        const std::string ns = orvi::mediaEngineNamespace();
        platform::Json parameters =
            logType == 0 ? platform::Json{{"namespace", ns}, {"room", "IOS"}}
                         : platform::Json{{"namespace", ns}, {"room", postParameter.value_or("")}};
        uploadFileWithlocalFilePath(
            *copy, uploadFileName, parameters, transport().uploadURL(logType),
            [this, name, path, copyPath = *copy, copied, generation, logType, token](bool ok) {
                if (ok) {
                    if (auto* c = counter(logType)) c->store(0);
                    dropUploadedPart(name, path, copied, generation);
                } else {
                    platform::logWarn(kTag, "{}: upload failed; the records stay", name);
                }
                std::error_code ec;
                std::lock_guard lock(fileMu_);
                fs::remove(copyPath, ec);
                std::lock_guard stateLock(stateMu_);
                if (files_[name].token == token) files_[name].uploading = false;
            });
    });
}
