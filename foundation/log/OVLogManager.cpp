/*
 * Appends masked records to log files and moves them to a collector along two routes. The direct
 * route runs from uplogWithNickName through startUpload to finishUpload and posts the parsed lines
 * as JSON. The rotating route runs from the asynchronous saveLog through countRecord and rotate to
 * rotationEnded and sends a copy of the file. Both share the per-file entries in files_: a busy
 * flag, a token that identifies the upload, and a generation that tells a deleted file from its
 * successor. These entries need no lock because they are touched on the log queue only.
 */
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

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOVLogManagerTag = "log";

// A function-local static is built on first use, so code that runs during static initialization
// can already take the lock.
std::mutex& transportMutex() {
    static std::mutex mu;
    return mu;
}

// Returns a reference to shared state, so hold transportMutex for as long as it is used.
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

// A size that cannot be read counts as 0, so it never triggers the size limit in countRecord.
uint64_t fileSize(const std::string& path) {
    return platform::FileManager::fileSize(path).value_or(0);
}

// Accepted: the request layer delivered a reply and no error, and the reply is not a service error
// object. Outcomes without a reply (bytes that do not parse, codes the request layer handles
// itself) keep the records: they are sent again with the next upload.
bool collectorAccepted(const std::optional<platform::Json>& reply,
                       const std::optional<platform::NetError>& error) {
    if (error || !reply) return false;
    // A reply that is not an object, such as an array, cannot carry an errorcode and counts as
    // accepted. In an object, 0 and "0" pass, while 7, "7" or null keep the records.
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

// The collector URL is looked up inside the lambdas, at each upload, so a catalogue that changes
// later is respected without installing the transport again.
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

// Returns a copy, so the lock is released before any member runs. A slow upload call then cannot
// block setTransport, and a replacement does not pull the functions away from a call in progress.
OVLogManager::Transport OVLogManager::transport() const {
    std::lock_guard lock(transportMutex());
    return installedTransport();
}

OVLogManager& OVLogManager::instance() {
    static OVLogManager manager;
    return manager;
}

OVLogManager::OVLogManager() : queue_(platform::DispatchQueue::createSerial("OVLogManagerQueue")) {}

// Gives null for an unknown log type, so callers must test it. In that case countRecord reports
// nothing due, and the record is saved but not rotated.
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
    // No O_TRUNC: if the file appeared after the check above, its content survives. Mode 0600
    // limits it to the owner.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        platform::logError(kOVLogManagerTag, "cannot create log file {}: {}", path, std::strerror(errno));
        return std::nullopt;
    }
    ::close(fd);
    return path;
}

// One write may take only part of the data, so the loop continues from the bytes already done: if
// 60 of 100 bytes go through, the next call offers the remaining 40. An interrupted call is
// repeated, and a result of 0 counts as failure so the loop cannot spin forever.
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
    // There is no O_CREAT, so creatFile must have run before. Reading is needed too, because the
    // last byte is inspected below.
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        platform::logError(kOVLogManagerTag, "cannot open log file {}: {}", path, std::strerror(errno));
        return false;
    }
    // A line cut short earlier (the process ended mid-write) is closed first, so this record is
    // not glued to it.
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        char last = '\n';
        // The closed fragment becomes a line of its own, which startUpload skips if it is not a
        // valid record. Without the break, the new record would be lost along with it.
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') text.push_back('\n');
    }
    text.append(line);
    text.push_back('\n');
    WriteError error;
    const bool ok = writeData(text, fd, &error);
    if (!ok)
        platform::logError(kOVLogManagerTag, "{} ({}: {})", error.description, path, std::strerror(errno));
    ::close(fd);
    return ok;
}

void OVLogManager::onQueue(const std::function<void()>& task) {
    // Waiting on a serial queue from its own task would deadlock, so nested calls run inline.
    // Elsewhere the caller blocks until the task is done, which is why the tasks may capture
    // locals by reference.
    if (queue_->isCurrent()) {
        task();
    } else {
        queue_->sync(task);
    }
}

// Upload splits the file at line breaks, so the dumped JSON must not contain a raw one. Dumping
// and masking happen on the caller's thread; only the file work occupies the queue.
void OVLogManager::saveLog(const OrviLogParameterModel& record, std::string_view fileName) {
    // Masked before it reaches the disk: no password, token or code in any record (D1).
    const std::string line = platform::Log::redact(platform::dumpJson(record.toJSONObject()));
    onQueue([&] {
        if (auto path = creatFile(fileName)) appendLine(*path, line);
    });
}

void OVLogManager::uplogWithNickName(std::string_view, std::string_view, std::string_view, std::string_view,
                                     std::string_view fileName) {
    const std::string name(fileName);
    onQueue([&] {
        FileState& st = files_[name];
        const double now = platform::Clock::shared().monotonic();
        // The request is remembered as a flag, not a count: three calls during one upload lead to
        // a single follow-up, which reads everything appended by then.
        if (st.uploading && now - st.startedAt < abandonAfterSeconds()) {
            st.again = true;
            return;
        }
        st.uploading = true;
        st.startedAt = now;
        startUpload(name);
    });
}

void OVLogManager::startUpload(const std::string& fileName) {
    auto path = creatFile(fileName);
    auto content = path ? readFile(*path) : std::nullopt;
    if (!content) {
        platform::logWarn(kOVLogManagerTag, "{}: no log file to upload", fileName);
        finishUpload(fileName);
        return;
    }
    FileState& st = files_[fileName];
    const uint64_t generation = st.generation;
    // The new token makes the completion of an earlier, abandoned upload recognisable as stale.
    const uint64_t token = ++st.token;
    st.startedAt = platform::Clock::shared().monotonic();

    // Complete lines only: the text after the last line break is not a record yet.
    const size_t end = content->rfind('\n');
    // For "{}\n{}\n{" the last break is at index 5, so consumed is 6 and the unfinished "{" stays
    // in the file. With no break at all it is 0 and nothing is parsed.
    const uint64_t consumed = end == std::string::npos ? 0 : end + 1;
    platform::Json records = platform::Json::array();
    size_t skipped = 0;
    // The byte before consumed is a line break, so the search inside the loop always finds one.
    // Skipped lines still lie within consumed and leave the file together with the accepted
    // records.
    for (size_t start = 0; start < consumed;) {
        const size_t stop = content->find('\n', start);
        const std::string line =
            platform::Log::redact(std::string_view(*content).substr(start, stop - start));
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
        platform::logWarn(kOVLogManagerTag, "{}: {} lines are not log records and are not uploaded", fileName,
                          skipped);
    // With nothing valid to send, no request is made and the file stays as it is.
    if (records.empty()) {
        finishUpload(fileName);
        return;
    }
    transport().postRecords(records, [this, fileName, path = *path, consumed, generation,
                                      token](bool accepted) {
        onQueue([&] {
            if (files_[fileName].token != token) return;  // given up meanwhile; its records are still there
            if (accepted) {
                // The sent part must go before finishUpload runs, since that may start the next
                // upload at once and would otherwise read and send the same records again.
                dropUploadedPart(fileName, path, consumed, generation);
            } else {
                platform::logWarn(kOVLogManagerTag,
                                  "{}: the collector did not accept the upload; the records stay", fileName);
            }
            finishUpload(fileName);
        });
    });
}

// The flag is cleared before the restart, so a follow-up that ends immediately, for example with
// no file, comes back here with it unset and the recursion stops. Until then uploading stays true,
// leaving no gap between the two uploads.
void OVLogManager::finishUpload(const std::string& fileName) {
    FileState& st = files_[fileName];
    const bool again = st.again;
    st.again = false;
    st.uploading = again;
    if (again) startUpload(fileName);
}

void OVLogManager::dropUploadedPart(const std::string& fileName, const std::string& path, uint64_t bytes,
                                    uint64_t generation) {
    if (files_[fileName].generation != generation) return;  // deleted and begun anew meanwhile
    auto content = readFile(path);
    // A file shorter than the uploaded part is not the one that was read, so it is left alone.
    if (!content || content->size() < bytes) return;
    std::error_code ec;
    // If 600 bytes were sent and the file now has 900, the last 300 are kept. If it still has 600,
    // the file is removed, and creatFile makes a new one for the next record.
    if (content->size() == bytes) {
        fs::remove(path, ec);
    } else {
        // The rest goes to a temporary file that replaces the log in one step.
        const std::string tmp = path + ".rest";
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(content->data() + bytes, static_cast<std::streamsize>(content->size() - bytes));
        // Buffered bytes may fail to reach the disk only at close, so the stream is tested
        // afterwards. On failure the log stays whole, and its records may be sent twice rather
        // than lost.
        out.close();
        if (!out) {
            platform::logError(kOVLogManagerTag, "cannot rewrite {}", path);
            fs::remove(tmp, ec);
            return;
        }
        fs::rename(tmp, path, ec);
    }
    if (ec) platform::logError(kOVLogManagerTag, "cannot trim {}: {}", path, ec.message());
}

void OVLogManager::clearLog(int64_t logType, std::string_view fileName) {
    if (auto* c = counter(logType)) c->store(0);
    onQueue([&] {
        const std::string path = platform::documentsDirectory() + "/" + std::string(fileName);
        std::error_code ec;
        if (fs::exists(path, ec) && !fs::remove(path, ec))
            platform::logError(kOVLogManagerTag, "cannot remove {}: {}", path, ec.message());
        // An upload in flight still holds a byte count for the deleted file. The new generation
        // stops it from cutting that many bytes off a fresh log of the same name.
        ++files_[std::string(fileName)].generation;
    });
}

// Appends, so content already in the destination is kept. An unreadable source returns before the
// destination is opened or created.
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
        // The wrapper lets callers pass no block: calling an empty std::function would throw.
        if (block) block(ok);
    });
}

void OVLogManager::saveLog(const OrviLogParameterModel& record, uint64_t sizeOff, std::string_view fileName,
                           std::optional<std::string> postParameter, std::string uploadFileName,
                           int64_t logType, std::function<void(bool, const std::string&)> block) {
    // The task runs after this call has returned, so the file name is copied out of its
    // string_view, whose text may be gone by then.
    Rotation rotation{std::string(fileName),     sizeOff, std::move(postParameter),
                      std::move(uploadFileName), logType, std::move(block)};
    queue_->async([this, record, rotation = std::move(rotation)] {
        saveLog(record, rotation.fileName);
        auto path = creatFile(rotation.fileName);
        // The record is counted even when the file path is missing, because countRecord stands
        // first in the condition.
        if (countRecord(rotation, path ? fileSize(*path) : 0) && path) rotate(rotation, *path);
    });
}

bool OVLogManager::countRecord(const Rotation& rotation, uint64_t fileBytes) {
    auto* count = counter(rotation.logType);
    if (count == nullptr) return false;
    // The counter is compared before this record is added. With sizeOff 3 the first three records
    // find 0, 1 and 2, and the fourth finds 3 and is due; the counter then restarts at 1, so the
    // seventh is due next. A sizeOff of 0 makes every record due. The lower bound of 0 keeps a
    // negative count from turning into a huge unsigned number.
    const bool due = static_cast<uint64_t>(std::max<int64_t>(count->load(), 0)) >= rotation.sizeOff ||
                     fileBytes > kMaxFileBytes;
    if (due) count->store(0);
    count->fetch_add(1);
    return due && rotation.block;
}

void OVLogManager::rotate(const Rotation& rotation, const std::string& path) {
    const std::string& name = rotation.fileName;
    FileState& st = files_[name];
    const double now = platform::Clock::shared().monotonic();
    if (st.uploading && now - st.startedAt < 3.0 * orvi::RequestTimings::current().uploadSeconds) {
        return;  // the records stay for the next round
    }
    if (now < st.retryAt) return;  // backing off after a failed upload: no copy until then

    // The log's bytes so far go to the copy, which is uploaded; the log keeps growing.
    auto copy = creatFile("copy" + name);
    // Appends also run on this queue, so the log cannot grow between measuring and copying. This
    // number later decides how many bytes leave the log.
    const uint64_t copied = fileSize(path);
    if (!copy || !txtWrite(path, *copy)) return;
    st.uploading = true;
    st.startedAt = now;
    const uint64_t token = ++st.token;
    const uint64_t generation = st.generation;
    // Runs on the log queue before the upload begins, so a slow block holds up all logging.
    rotation.block(true, *copy);

    const std::string ns = orvi::mediaEngineNamespace();
    platform::Json parameters =
        rotation.logType == 0
            ? platform::Json{{"namespace", ns}, {"room", "IOS"}}
            : platform::Json{{"namespace", ns}, {"room", rotation.postParameter.value_or("")}};
    uploadFileWithlocalFilePath(
        *copy, rotation.uploadFileName, parameters, transport().uploadURL(rotation.logType),
        [this, rotation, path, copyPath = *copy, copied, generation, token](bool ok) {
            onQueue([&] { rotationEnded(rotation, path, copyPath, copied, generation, token, ok); });
        });
}

void OVLogManager::rotationEnded(const Rotation& rotation, const std::string& path,
                                 const std::string& copyPath, uint64_t copied, uint64_t generation,
                                 uint64_t token, bool ok) {
    const std::string& name = rotation.fileName;
    FileState& st = files_[name];
    if (ok) {
        if (auto* c = counter(rotation.logType)) c->store(0);
        dropUploadedPart(name, path, copied, generation);
        st.failures = 0;
        st.retryAt = 0;
    } else {
        // Each failure doubles the wait before the log is copied for another attempt.
        ++st.failures;
        // The waits are 60, 120, 240, 480, 960 and 1920 s; the seventh would be 3840 and is capped
        // at 3600. A success resets the series.
        const double wait = std::min(kFirstRetrySeconds * std::pow(2.0, static_cast<double>(st.failures - 1)),
                                     kLongestRetrySeconds);
        st.retryAt = platform::Clock::shared().monotonic() + wait;
        platform::logWarn(kOVLogManagerTag, "{}: upload failed; the records stay, next attempt in {:.0f} s",
                          name, wait);
    }
    std::error_code ec;
    fs::remove(copyPath, ec);
    // Only the latest upload may clear the busy flag; a late completion of an abandoned one leaves
    // it set for its successor.
    if (st.token == token) st.uploading = false;
}
