// The API service's rooms routes (ApiService.h, "Rooms"): the user functions, the class deletes
// and the joined list.
#include "testing/loopback/ApiService.h"

#include <algorithm>

namespace orvi::loopback {

// The code, message and delay apply to all rooms routes through the wrapper in serveRooms();
// functions serves the user-function route alone.
struct ApiService::RoomsScript {
    std::mutex mu;
    std::map<std::string, platform::Json> functions;  // user id → the reply
    int64_t code = 0;
    std::string message;
    double delaySeconds = 0;
};

namespace {

// Used for success as well, with code 0 and "ok".
Reply roomsReply(int64_t code, const std::string& message) {
    return Reply::json({{"errorcode", code}, {"errormsg", message}});
}

// The integer under `key`, or nothing (absent, a text, a fraction).
std::optional<int64_t> roomsInteger(const platform::Json& body, const char* key) {
    // 5 passes, while "5" and 5.0 give nothing.
    auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int64_t>();
}

// A missing role, or one that is not text, becomes "" and so matches none of the roles tested
// below.
std::string roomsRole(const platform::Json& record) {
    auto it = record.find("role");
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The reply is sent back as it is; a user without one gets an empty array.
void ApiService::setUserFunctions(const std::string& userId, platform::Json reply) {
    std::lock_guard lock(roomsScript_->mu);
    roomsScript_->functions[userId] = std::move(reply);
}

// Sets the three values together, so passing 0, "" and 0 returns the routes to normal.
void ApiService::scriptRooms(int64_t errorcode, std::string message, double delaySeconds) {
    std::lock_guard lock(roomsScript_->mu);
    roomsScript_->code = errorcode;
    roomsScript_->message = std::move(message);
    roomsScript_->delaySeconds = delaySeconds;
}

void ApiService::serveRooms() {
    roomsScript_ = std::make_shared<RoomsScript>();
    auto script = roomsScript_;
    auto accounts = table_;
    // The caller's user id by token, or "".
    auto caller = [accounts](const platform::Json& body) {
        // Relies on the wrapper below having replaced a body that is not an object.
        auto it = body.find("user_token");
        if (it == body.end() || !it->is_string() || it->get<std::string>().empty()) return std::string();
        std::lock_guard lock(accounts->mu);
        for (const auto& a : accounts->accounts)
            if (a.token == it->get<std::string>()) return a.userId;
        return std::string();
    };
    // Runs `answer` for a known caller, under the scripted refusal and delay.
    using Answer = std::function<Reply(const std::string& user, const platform::Json& body)>;
    auto route = [script, caller](Answer answer) {
        return [script, caller, answer](const RecordedRequest& request) {
            auto body = request.json().value_or(platform::Json::object());
            if (!body.is_object()) body = platform::Json::object();
            int64_t code;
            std::string message;
            double delay;
            {
                // The script is copied and its mutex released before the answer runs, because the
                // user-function answer locks the same mutex and would otherwise deadlock.
                std::lock_guard lock(script->mu);
                code = script->code;
                message = script->message;
                delay = script->delaySeconds;
            }
            const std::string user = caller(body);
            // An unknown caller comes before the scripted refusal. In both cases the answer is not
            // run, so a refused delete leaves the classes as they were.
            Reply reply = user.empty() ? roomsReply(4, "账号不存在")
                          : code != 0  ? roomsReply(code, message)
                                       : answer(user, body);
            // The delay is passed on in the reply instead of being waited out here, and it applies
            // to refusals too.
            reply.delaySeconds = delay;
            return reply;
        };
    };

    server_.on("POST", kUserFunctionPath, route([script](const std::string& user, const platform::Json&) {
                   std::lock_guard lock(script->mu);
                   auto it = script->functions.find(user);
                   return Reply::json(it == script->functions.end() ? platform::Json::array() : it->second);
               }));
    server_.on("POST", kDeleteChapterPath,
               route([table = classTable_](const std::string& user, const platform::Json& body) {
                   auto id = roomsInteger(body, "course_chapter_id");
                   if (!id) return roomsReply(3, "参数错误");
                   const size_t gone = removeClassesIn(*table, user, [&](const platform::Json& record) {
                       const std::string role = roomsRole(record);
                       // id holds a value by now, so a record without an integer course_chapter_id
                       // cannot match. A matching record with another role, such as "2", stays; if
                       // nothing else is removed the reply is 10.
                       return roomsInteger(record, "course_chapter_id") == id &&
                              (role == "6" || role == "1" || role == "3");
                   });
                   return gone ? roomsReply(0, "ok") : roomsReply(10, "课程不存在");
               }));
    server_.on("POST", kDeleteJoinPath,
               route([table = classTable_](const std::string& user, const platform::Json& body) {
                   auto id = roomsInteger(body, "course_id");
                   if (!id) return roomsReply(3, "参数错误");
                   // Goes by the course id alone and does not look at the role, unlike the chapter
                   // delete above.
                   const size_t gone = removeClassesIn(*table, user, [&](const platform::Json& record) {
                       return roomsInteger(record, "course_id") == id;
                   });
                   return gone ? roomsReply(0, "ok") : roomsReply(10, "课程不存在");
               }));
    server_.on("POST", kDeleteCoursePath,
               route([table = classTable_](const std::string& user, const platform::Json& body) {
                   auto id = roomsInteger(body, "course_id");
                   if (!id) return roomsReply(3, "参数错误");
                   // Works in two steps: the user's records are examined first, and removal starts
                   // once both refusals are ruled out.
                   auto mine = classesIn(*table, user);
                   const bool any = std::any_of(mine.begin(), mine.end(), [&](const platform::Json& r) {
                       return roomsInteger(r, "course_id") == id;
                   });
                   if (!any) return roomsReply(10, "课程不存在");
                   // One record with such a role refuses the whole request: with course 7 held
                   // once as "1" and once as "2", the reply is 3 and both records stay.
                   const bool member = std::any_of(mine.begin(), mine.end(), [&](const platform::Json& r) {
                       const std::string role = roomsRole(r);
                       return roomsInteger(r, "course_id") == id &&
                              (role == "2" || role == "4" || role == "5");
                   });
                   if (member) return roomsReply(3, "无权操作");
                   removeClassesIn(*table, user, [&](const platform::Json& record) {
                       return roomsInteger(record, "course_id") == id;
                   });
                   return roomsReply(0, "ok");
               }));
    server_.on("POST", kJoinListPath,
               route([table = classTable_](const std::string& user, const platform::Json&) {
                   platform::Json joined = platform::Json::array();
                   for (auto& record : classesIn(*table, user)) {
                       const std::string role = roomsRole(record);
                       // These are the same three roles that make the course delete above refuse.
                       // A user without such records gets an empty array.
                       if (role == "2" || role == "4" || role == "5") joined.push_back(std::move(record));
                   }
                   return Reply::json(joined);
               }));
}

}  // namespace orvi::loopback
