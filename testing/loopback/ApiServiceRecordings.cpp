// The API service's recordings routes (ApiService.h, "Recordings"): list, delete and rename.
#include "testing/loopback/ApiService.h"

#include <algorithm>

namespace orvi::loopback {

// Shared by the handlers and the scripting methods under mu. listBody affects the list route,
// while code and message affect delete and rename, so one side can be scripted without the other.
struct ApiService::RecordingsStore {
    mutable std::mutex mu;
    std::map<std::string, std::vector<platform::Json>> byCourse;  // course id → recordings
    std::optional<std::string> listBody;
    int64_t code = 0;
    std::string message;
};

namespace {

Reply recReply(int64_t code, const std::string& message) {
    return Reply::json({{"errorcode", code}, {"errormsg", message}});
}

}  // namespace

// Replaces the whole list of the course; recordings set earlier for it are dropped.
void ApiService::setRecordings(const std::string& courseId, std::vector<platform::Json> recordings) {
    std::lock_guard lock(recordings_->mu);
    recordings_->byCourse[courseId] = std::move(recordings);
}

// Returns a copy, which lets a caller see the effect of a delete or rename by asking again. An
// unknown course gives an empty vector.
std::vector<platform::Json> ApiService::recordings(const std::string& courseId) const {
    std::lock_guard lock(recordings_->mu);
    auto it = recordings_->byCourse.find(courseId);
    return it == recordings_->byCourse.end() ? std::vector<platform::Json>{} : it->second;
}

void ApiService::setRecordingListBody(std::optional<std::string> body) {
    std::lock_guard lock(recordings_->mu);
    recordings_->listBody = std::move(body);
}

// An errorcode of 0 lifts the refusal. It is tested after the caller's account and before the
// recording is looked up, so nothing changes while it is set.
void ApiService::refuseRecordingTools(int64_t errorcode, std::string message) {
    std::lock_guard lock(recordings_->mu);
    recordings_->code = errorcode;
    recordings_->message = std::move(message);
}

void ApiService::serveRecordings() {
    recordings_ = std::make_shared<RecordingsStore>();
    auto store = recordings_;
    auto accounts = table_;
    server_.on("POST", kVideoSelectPath, [store](const RecordedRequest& request) {
        auto body = request.json().value_or(platform::Json::object());
        const std::string course =
            body.is_object() ? ApiService::textOrNumber(body, "course_id") : std::string();
        std::lock_guard lock(store->mu);
        if (store->listBody) return Reply::text(*store->listBody, "application/json");
        auto it = store->byCourse.find(course);
        platform::Json list = platform::Json::array();
        // An unknown course gives an empty array, not an error.
        if (it != store->byCourse.end())
            for (const auto& r : it->second) list.push_back(r);
        return Reply::json(list);
    });
    // Runs `change` on the recording with that id for a known caller, under the scripted refusal.
    using Change = std::function<void(platform::Json & recording, const platform::Json& body)>;
    auto classes = classTable_;
    // Builds the handler for both delete and rename. With removes set, change is not called and
    // may be null. idKey is kept as a bare pointer, so it must outlive the handler, as a string
    // literal does.
    auto tool = [store, accounts, classes](const char* idKey, bool removes, Change change) {
        return [store, accounts, classes, idKey, removes, change](const RecordedRequest& request) {
            auto body = request.json().value_or(platform::Json::object());
            if (!body.is_object()) body = platform::Json::object();
            const std::string token = ApiService::textOrNumber(body, "user_token");
            std::optional<std::string> phone;
            {
                // The phone is copied out and the account lock released before the store is
                // locked, so the two are not held together.
                std::lock_guard lock(accounts->mu);
                for (const auto& a : accounts->accounts)
                    if (!token.empty() && a.token == token) phone = a.phone;
            }
            if (!phone) return recReply(4, "账号不存在");
            std::lock_guard lock(store->mu);
            if (store->code != 0) return recReply(store->code, store->message);
            const std::string id = ApiService::textOrNumber(body, idKey);
            // The request names no course, so the search goes through the courses until one has
            // the id; the first match decides the reply.
            for (auto& [course, list] : store->byCourse) {
                // An empty id matches nothing, so a request without one ends in the reply 10.
                auto it = std::find_if(list.begin(), list.end(), [&](const platform::Json& r) {
                    return !id.empty() && ApiService::textOrNumber(r, "_id") == id;
                });
                if (it == list.end()) continue;
                // Only the class's speaker manages its recordings.
                if (auto speaker = speakerOfChapter(*classes, course); speaker && *speaker != *phone)
                    return recReply(2, "无权操作");
                // erase() invalidates the iterator, which is harmless because the handler returns
                // right after it and does not go on with the loop.
                if (removes) {
                    list.erase(it);
                } else {
                    change(*it, body);
                }
                return recReply(0, "ok");
            }
            return recReply(10, "录制不存在");
        };
    };
    // The request key differs between the two routes, "_id" here and "id" for rename, while the
    // stored recording is matched by "_id" in both.
    server_.on("POST", kVideoDeletePath, tool("_id", true, nullptr));
    server_.on("POST", kVideoRenamePath,
               tool("id", false, [](platform::Json& recording, const platform::Json& body) {
                   // Edits the stored recording in place while the handler holds the store's
                   // mutex, so the next list request shows the new name.
                   recording["_name"] = ApiService::textOrNumber(body, "_name");
               }));
}

}  // namespace orvi::loopback
