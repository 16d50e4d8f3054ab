// The client's action-log files and their upload to the log collector.
//
// A log file ("General.log", "sdkLog.log") lives in the documents directory and holds one record per
// line: the record's JSON object followed by "\n". Secret values (D1) are masked before a line is
// written and again before it is sent. An upload reads the complete lines, sends the valid records
// as one JSON array and, once the collector has accepted them, removes exactly the bytes it sent:
// a failed upload keeps every record, and records appended while it was in flight stay (D6). One
// upload per file runs at a time; asking again meanwhile starts another when it ends (an upload
// whose completion never comes is given up after three request time-outs).
//
// The size-limited writer (nothing in the client calls it) appends on the serial queue
// "OVLogManagerQueue", counts records per log type and, every `sizeOff` records or once the file
// exceeds 4 MiB, copies the file to "copy<name>" and uploads the copy as a multipart form; after a
// successful upload the copied part leaves the log file and the copy is removed. After a failed
// upload no copy is made for a while (a minute, doubling with each further failure up to an hour),
// so a collector that keeps failing costs no more than a working one.
//
// Every file and upload state is touched on "OVLogManagerQueue" only: the methods run their work
// there (waiting for it), and upload completions post back to it. All methods are safe on any
// thread; completions of uploads run on the main queue.
#pragma once

#include "foundation/log/OrviLogParameterModel.h"
#include "foundation/session/NSObject+Archive.h"
#include "platform/json/Json.h"
#include "platform/storage/KeyedArchive.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class DispatchQueue;
}

class OVLogManager {
public:
    static constexpr uint64_t kMaxFileBytes = 4194304;  // 4 MiB

    struct WriteError {
        std::string domain;       // "MyStuff"
        int64_t code = 0;         // 123
        std::string description;  // "Failed to write data"
    };

    // How records and files leave the device. The default posts the records through the request
    // layer (OVBasePost) to the collector URL of the catalogue, and uploads files with the request
    // layer's multipart POST.
    struct Transport {
        // POSTs the JSON array; `done(accepted)` on the main queue.
        std::function<void(const platform::Json& records, std::function<void(bool accepted)> done)>
            postRecords;
        // Multipart upload of one file (part "file", named upFileName + ".log"); `done(ok)`.
        std::function<void(const std::string& localPath, const std::string& upFileName,
                           const platform::Json& parameters, const std::string& url,
                           std::function<void(bool ok)> done)>
            uploadFile;
        // The size-limited writer's endpoint for a log type (0: upload request, 1 and 2: log file).
        std::function<std::string(int64_t logType)> uploadURL;
    };
    static Transport defaultTransport();
    // Replaces the transport (a missing member keeps the default's).
    static void setTransport(Transport transport);

    static OVLogManager& instance();

    int64_t logNum() const { return logNum_.load(); }
    int64_t ovSdkLogNum() const { return ovSdkLogNum_.load(); }
    int64_t ovSDKStreamLogNum() const { return ovSDKStreamLogNum_.load(); }
    const std::shared_ptr<platform::DispatchQueue>& queue() const { return queue_; }

    // Full path in the documents directory, the file created empty when missing; nothing when it
    // can neither be found nor created.
    std::optional<std::string> creatFile(std::string_view fileName);
    // Appends the record as one line. A failure is logged; the caller is not told.
    void saveLog(const OrviLogParameterModel& record, std::string_view fileName);
    // Writes all of `data` to the descriptor.
    bool writeData(std::string_view data, int fileHandle, WriteError* error);
    // Uploads the file's valid records (nickname, user and room are carried by the records).
    void uplogWithNickName(std::string_view nickName, std::string_view userID, std::string_view roomID,
                           std::string_view roomName, std::string_view fileName);
    // Resets the counter of the log type (0, 1, 2) and deletes the file.
    void clearLog(int64_t logType, std::string_view fileName);
    // The object kept in the file as a keyed archive.
    template <platform::Archivable T>
    std::optional<T> loadLogFile(std::string_view fileName) {
        return Archive::loadArchive<T>(fileName);
    }
    // Appends the whole content of `source` to `destination`; false when either cannot be used.
    bool txtWrite(const std::string& source, const std::string& destination);
    void uploadFileWithlocalFilePath(const std::string& localPath, const std::string& upFileName,
                                     const platform::Json& parameters, const std::string& url,
                                     std::function<void(bool ok)> block);
    // The size-limited writer; see the top of this file. `block(true, copyPath)` runs on the queue
    // when an upload is due; without a block nothing is uploaded (the counter still resets).
    void saveLog(const OrviLogParameterModel& record, uint64_t sizeOff, std::string_view fileName,
                 std::optional<std::string> postParameter, std::string uploadFileName, int64_t logType,
                 std::function<void(bool, const std::string&)> block);

    OVLogManager(const OVLogManager&) = delete;
    OVLogManager& operator=(const OVLogManager&) = delete;

private:
    OVLogManager();

    static constexpr double kFirstRetrySeconds = 60;
    static constexpr double kLongestRetrySeconds = 3600;

    struct FileState {
        bool uploading = false;   // an upload of this file is in flight
        bool again = false;       // another upload was asked for meanwhile
        uint64_t generation = 0;  // bumped when the file is deleted
        uint64_t token = 0;       // the upload in flight (a completion of another is ignored)
        double startedAt = 0;     // platform::Clock monotonic seconds
        int failures = 0;         // size-limited uploads failed in a row
        double retryAt = 0;       // no size-limited copy before this (monotonic seconds)
    };

    // One call of the size-limited writer.
    struct Rotation {
        std::string fileName;
        uint64_t sizeOff = 0;
        std::optional<std::string> postParameter;
        std::string uploadFileName;
        int64_t logType = 0;
        std::function<void(bool, const std::string&)> block;
    };

    // Runs `task` on the log queue and waits for it (inline when already there).
    void onQueue(const std::function<void()>& task);
    std::atomic<int64_t>* counter(int64_t logType);
    // Counts the record for its log type; true when an upload is due and a block is given.
    bool countRecord(const Rotation& rotation, uint64_t fileBytes);
    // Copies the log and uploads the copy, unless an upload is in flight or backing off.
    void rotate(const Rotation& rotation, const std::string& path);
    void rotationEnded(const Rotation& rotation, const std::string& path, const std::string& copyPath,
                       uint64_t copied, uint64_t generation, uint64_t token, bool ok);
    bool appendLine(const std::string& path, std::string_view line);
    // Removes the first `bytes` of the file when it is still the generation that was read.
    void dropUploadedPart(const std::string& fileName, const std::string& path, uint64_t bytes,
                          uint64_t generation);
    void finishUpload(const std::string& fileName);
    void startUpload(const std::string& fileName);
    Transport transport() const;

    std::atomic<int64_t> logNum_{0};
    std::atomic<int64_t> ovSdkLogNum_{0};
    std::atomic<int64_t> ovSDKStreamLogNum_{0};
    std::shared_ptr<platform::DispatchQueue> queue_;

    std::map<std::string, FileState, std::less<>> files_;  // on queue_
};
