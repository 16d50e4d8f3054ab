// The API service's class table (ApiService.h, "Class table").
#include "testing/loopback/ApiService.h"

#include <algorithm>
#include <fmt/format.h>

namespace orvi::loopback {

// Stores class records per user and serves the routes that create, update and list them. A create
// or update request passes in turn through the token lookup, the key check and the scripted
// answer, and only then does writeRecord turn the form into a stored record. Listing needs just
// the token. One mutex guards the records, the id counter and the scripted answer, and the helpers
// that lock it must not be called with it held. serveClassTable creates the table, so it has to
// run before the other calls.
struct ApiService::ClassTable {
    std::mutex mu;
    std::map<std::string, std::vector<platform::Json>> classes;  // user id → records, oldest first
    // Used only for records that arrive without a chapter id; the first of those becomes 5001.
    int64_t nextId = 5001;
    ClassAnswer answer;
};

namespace {

enum class Type { Text, Integer, TextList };

struct Key {
    const char* name;
    Type type;
};

// The keys the class forms send (beside "user_token" and "user_device").
constexpr Key kCreateKeys[] = {
    {"title", Type::Text},
    {"original_price", Type::Integer},
    {"now_price", Type::Integer},
    {"type_id", Type::Integer},
    {"speaker_user_num", Type::Text},
    {"assistant_user_list", Type::TextList},
    {"is_shared", Type::Integer},
    {"is_series", Type::Integer},
    {"encryption", Type::Integer},
    {"pwd", Type::Text},
    {"start_time", Type::Integer},
    {"end_time", Type::Integer},
    {"join_end_time", Type::Integer},
    {"auto_upstage", Type::Integer},
};
// Unlike creation, an update must also name the course, alias and chapter, and it has no "type_id"
// or "is_shared".
constexpr Key kUpdateKeys[] = {
    {"title", Type::Text},
    {"is_series", Type::Integer},
    {"original_price", Type::Integer},
    {"now_price", Type::Integer},
    {"speaker_user_num", Type::Text},
    {"assistant_user_list", Type::TextList},
    {"pwd", Type::Text},
    {"start_time", Type::Integer},
    {"end_time", Type::Integer},
    {"course_id", Type::Integer},
    {"alias", Type::Text},
    {"course_chapter_id", Type::Integer},
    {"encryption", Type::Integer},
    {"join_end_time", Type::Integer},
    {"auto_upstage", Type::Integer},
};

// Types are matched strictly: the text "1" and the number 1.0 both fail as Integer. An empty array
// passes as TextList.
bool hasType(const platform::Json& value, Type type) {
    switch (type) {
        case Type::Text:
            return value.is_string();
        case Type::Integer:
            return value.is_number_integer();
        case Type::TextList:
            return value.is_array() && std::all_of(value.begin(), value.end(),
                                                   [](const platform::Json& v) { return v.is_string(); });
    }
    return false;
}

// The first key missing or of the wrong type, or nothing.
template <size_t N>
std::optional<std::string> badKey(const platform::Json& body, const Key (&keys)[N]) {
    // Keys are tried in table order, so with several faults the reply names the first one listed.
    // Extra keys in the body are ignored.
    for (const auto& key : keys) {
        auto it = body.find(key.name);
        if (it == body.end() || !hasType(*it, key.type)) return std::string(key.name);
    }
    return std::nullopt;
}

// An integer value of an object, or `fallback` when it is absent or no integer.
int64_t integerOr(const platform::Json& object, const char* key, int64_t fallback) {
    auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<int64_t>() : fallback;
}

Reply refused(int64_t code, const std::string& message) {
    return Reply::json({{"errorcode", code}, {"errormsg", message}});
}

// The stored record of a form's body, in the service's course keys.
void writeRecord(platform::Json& record, const platform::Json& body) {
    // The body must have passed badKey first: reading a missing key through a const object is
    // undefined, and get would throw on a wrong type.
    const int64_t encryption = body["encryption"].get<int64_t>();
    // One form title fills both the chapter and the course title, as encryption does below. Id,
    // alias and role are not written here, so an update keeps them.
    record["course_chapter_title"] = body["title"];
    record["course_title"] = body["title"];
    record["course_chapter_start_time"] = body["start_time"];
    record["course_chapter_end_time"] = body["end_time"];
    record["course_join_end_time"] = body["join_end_time"];
    record["course_chapter_encryption"] = encryption;
    record["course_encryption"] = encryption;
    record["course_chapter_pwd"] = body["pwd"];
    record["course_now_price"] = body["now_price"];
    record["course_original_price"] = body["original_price"];
    record["speaker_user_num"] = body["speaker_user_num"];
    record["assistant_users"] = body["assistant_user_list"];
    // Stored as text although the form sends an integer: 1 becomes "1".
    record["auto_upstage"] = std::to_string(body["auto_upstage"].get<int64_t>());
    record["course_is_series"] = body["is_series"];
}

}  // namespace

// Stays in force for later create and update requests until another answer is set; listing ignores
// it.
void ApiService::setClassAnswer(ClassAnswer answer) {
    std::lock_guard lock(classTable_->mu);
    classTable_->answer = std::move(answer);
}

namespace {

void storeClass(ApiService::ClassTable& table, const std::string& userId, platform::Json record) {
    std::lock_guard lock(table.mu);
    // Chapter id, alias and course id are assigned together, so the first such record gets 5001,
    // "C5001" and 5001. A record that brings its own chapter id is stored without any of the three
    // being added, and the counter does not move.
    if (!record.contains("course_chapter_id")) {
        const int64_t id = table.nextId++;
        record["course_chapter_id"] = id;
        record["course_chapter_alias"] = fmt::format("C{}", id);
        record["course_id"] = id;
    }
    if (!record.contains("role")) record["role"] = "6";
    // Appending keeps the records oldest first, which the list route relies on to page from the
    // newest.
    table.classes[userId].push_back(std::move(record));
}

}  // namespace

void ApiService::addClass(const std::string& userId, platform::Json record) {
    storeClass(*classTable_, userId, std::move(record));
}

// Returns a copy, so editing the result does not change the stored classes.
std::vector<platform::Json> ApiService::classes(const std::string& userId) const {
    std::lock_guard lock(classTable_->mu);
    auto it = classTable_->classes.find(userId);
    return it == classTable_->classes.end() ? std::vector<platform::Json>() : it->second;
}

size_t ApiService::removeClasses(const std::string& userId,
                                 const std::function<bool(const platform::Json&)>& match) {
    return removeClassesIn(*classTable_, userId, match);
}

// Returns how many records went. The predicate runs under the table's mutex, so it must not call
// back into anything that locks it.
size_t ApiService::removeClassesIn(ClassTable& table, const std::string& userId,
                                   const std::function<bool(const platform::Json&)>& match) {
    std::lock_guard lock(table.mu);
    auto& mine = table.classes[userId];
    const size_t before = mine.size();
    std::erase_if(mine, match);
    return before - mine.size();
}

// Does the same as classes for code that has the table but no service object.
std::vector<platform::Json> ApiService::classesIn(ClassTable& table, const std::string& userId) {
    std::lock_guard lock(table.mu);
    auto it = table.classes.find(userId);
    return it == table.classes.end() ? std::vector<platform::Json>() : it->second;
}

// Lets ids compare equal whether stored as text or number: 5001 and "5001" both give "5001". A
// missing key or other type gives an empty string.
std::string ApiService::textOrNumber(const platform::Json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
    return {};
}

// Searches the caller's own classes first, so their copy keeps its role; only then are all users'
// classes tried. The result is a copy, so erasing the role leaves the owner's record intact.
std::optional<platform::Json> ApiService::classWithAlias(ClassTable& table, const std::string& userId,
                                                         const std::string& alias) {
    // Without this, an empty alias would match any record lacking one, because textOrNumber gives
    // an empty string there.
    if (alias.empty()) return std::nullopt;
    std::lock_guard lock(table.mu);
    if (auto own = table.classes.find(userId); own != table.classes.end())
        for (const auto& record : own->second)
            if (textOrNumber(record, "course_chapter_alias") == alias) return record;
    for (const auto& [owner, records] : table.classes)
        for (const auto& record : records)
            if (textOrNumber(record, "course_chapter_alias") == alias) {
                auto found = record;
                found.erase("role");  // the owner's relation to it, not the caller's
                return found;
            }
    return std::nullopt;
}

// Looks through every user's classes for the chapter. An empty string means the chapter exists but
// names no speaker, while no value means it was not found.
std::optional<std::string> ApiService::speakerOfChapter(ClassTable& table, const std::string& chapterId) {
    if (chapterId.empty()) return std::nullopt;
    std::lock_guard lock(table.mu);
    for (const auto& [owner, records] : table.classes)
        for (const auto& record : records)
            if (textOrNumber(record, "course_chapter_id") == chapterId)
                return textOrNumber(record, "speaker_user_num");
    return std::nullopt;
}

void ApiService::serveClassTable() {
    classTable_ = std::make_shared<ClassTable>();
    auto accounts = table_;
    auto classes = classTable_;
    // The caller's user id by token, or nothing.
    auto caller = [accounts](const platform::Json& body) -> std::optional<std::string> {
        auto it = body.find("user_token");
        // An empty token is refused before the search, so it cannot match an account whose token
        // is empty.
        if (it == body.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
        std::lock_guard lock(accounts->mu);
        for (const auto& a : accounts->accounts)
            if (a.token == it->get<std::string>()) return a.userId;
        return std::nullopt;
    };
    // The scripted answer, when it is not acceptance.
    auto scripted = [classes]() -> std::optional<Reply> {
        // Locks the table's mutex, so handlers must call this before taking that lock themselves.
        std::lock_guard lock(classes->mu);
        switch (classes->answer.kind) {
            case ClassAnswer::Kind::Accept:
                return std::nullopt;
            case ClassAnswer::Kind::Refuse:
                return refused(classes->answer.code, classes->answer.message);
            case ClassAnswer::Kind::Cut: {
                Reply cut =
                    Reply::json({{"errorcode", 0}, {"errormsg", "ok"}, {"padding", std::string(256, 'x')}});
                // The reply claims success but is marked to break off in the body; since handlers
                // return it before storing, the class is not saved.
                cut.dropMidBody = true;
                return cut;
            }
        }
        return std::nullopt;
    };

    server_.on("POST", kCreateClassPath, [caller, scripted, classes](const RecordedRequest& request) {
        auto body = request.json().value_or(platform::Json::object());
        auto user = caller(body);
        if (!user) return refused(4, "账号不存在");
        if (auto bad = badKey(body, kCreateKeys)) return refused(3, "参数错误: " + *bad);
        // Comes after the token and key checks, so a bad form gets its own error even when a
        // refusal is scripted.
        if (auto reply = scripted()) return *reply;
        platform::Json record = platform::Json::object();
        writeRecord(record, body);
        storeClass(*classes, *user, std::move(record));
        return Reply::json({{"errorcode", 0}, {"errormsg", "ok"}});
    });
    server_.on("POST", kUpdateClassPath, [caller, scripted, classes](const RecordedRequest& request) {
        auto body = request.json().value_or(platform::Json::object());
        auto user = caller(body);
        if (!user) return refused(4, "账号不存在");
        if (auto bad = badKey(body, kUpdateKeys)) return refused(3, "参数错误: " + *bad);
        if (auto reply = scripted()) return *reply;
        // Held from the search through the write, because the iterator points into the stored
        // vector and another request could otherwise move it.
        std::lock_guard lock(classes->mu);
        auto& mine = classes->classes[*user];
        const int64_t id = body["course_chapter_id"].get<int64_t>();
        // Only the caller's own classes are searched, so another user's chapter id answers 10. The
        // id must be stored as an integer; one stored as text is not found by its number.
        auto it = std::find_if(mine.begin(), mine.end(), [&](const platform::Json& r) {
            return integerOr(r, "course_chapter_id", -1) == id;
        });
        if (it == mine.end()) return refused(10, "课程不存在");
        writeRecord(*it, body);
        return Reply::json({{"errorcode", 0}, {"errormsg", "ok"}});
    });
    server_.on("POST", kClassListPath, [caller, classes](const RecordedRequest& request) {
        auto body = request.json().value_or(platform::Json::object());
        auto user = caller(body);
        if (!user) return refused(4, "账号不存在");
        std::lock_guard lock(classes->mu);
        const auto& mine = classes->classes[*user];
        // "cnt" 0 asks for every class at once (the calendar list).
        const bool all = integerOr(body, "cnt", 20) == 0;
        // Pages count from 1, and zero or negative numbers are read as page 1.
        const int64_t page = all ? 1 : std::max<int64_t>(1, integerOr(body, "page", 1));
        // At least 1 even when the user has no classes. Otherwise the size is held between 1 and
        // 100, so 500 gives 100 and -5 gives 1.
        const int64_t cnt = all ? std::max<int64_t>(1, int64_t(mine.size()))
                                : std::clamp<int64_t>(integerOr(body, "cnt", 20), 1, 100);
        platform::Json data = platform::Json::array();
        // Walks backwards from the newest record. With 45 classes and 20 a page, page 2 starts at
        // 44 - 20 = 24 and ends at 5, and page 3 gives 4 down to 0. Page 4 starts below zero, so
        // its list is empty. The index is signed to allow that.
        for (int64_t i = static_cast<int64_t>(mine.size()) - 1 - (page - 1) * cnt, n = 0; i >= 0 && n < cnt;
             --i, ++n)
            data.push_back(mine[static_cast<size_t>(i)]);
        return Reply::json({{"errorcode", 0}, {"errormsg", "ok"}, {"data", data}});
    });
}

}  // namespace orvi::loopback
