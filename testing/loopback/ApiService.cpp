/*
 * Plays the platform's web API for tests over an HttpServer, answering POST routes from in-memory
 * state instead of a real back end. The constructor registers the routes; each handler captures a
 * pointer to the shared table or store rather than the service itself, so what a test changes
 * later through the setters shows in the next reply. Each of these states has its own mutex, taken
 * by handlers and setters alike. Failures the API itself reports travel as an "errorcode" in a
 * JSON body, with 0 for success. A test usually constructs the service, adds accounts and rooms,
 * points the client at it with useAsApiBase, then sets relations or scripted refusals.
 */
#include "testing/loopback/ApiService.h"

#include "platform/net/Settings.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <fmt/format.h>
#include <map>
#include <memory>
#include <mutex>

namespace orvi::loopback {

namespace {
HttpServer::Options options(bool tls) {
    HttpServer::Options o;
    o.tls = tls;
    return o;
}

// Starts from the success pair and copies the extra keys over it, so ok({{"user_relation", 2}})
// gives errorcode 0, errormsg "ok" and user_relation 2. An extra key named errorcode or errormsg
// would replace the default.
platform::Json ok(platform::Json extra = platform::Json::object()) {
    platform::Json reply = {{"errorcode", 0}, {"errormsg", "ok"}};
    for (auto& [key, value] : extra.items()) reply[key] = value;
    return reply;
}

// The refusal is an ordinary JSON reply: the client learns of it from errorcode in the body. Only
// the upload routes use withStatus for their failures.
Reply refusal(int64_t code, const char* message) {
    return Reply::json({{"errorcode", code}, {"errormsg", message}});
}

// A body value given as a number or as a decimal text; -1 for anything else.
int64_t numberIn(const platform::Json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end()) return -1;
    if (it->is_number_integer()) return it->get<int64_t>();
    if (!it->is_string()) return -1;
    const auto& text = it->get_ref<const std::string&>();
    int64_t value = -1;
    // from_chars skips no blanks and stops at the first character that is no digit, so the end
    // must be checked too: "12" gives 12, while "12a", " 12", an empty text and a number too large
    // for int64_t all give -1. A caller cannot tell a real -1 from a failure.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : -1;
}

// A body text; "" when absent or not a text.
std::string textIn(const platform::Json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Relation values the entry checks compare with: 2 is also the stock answer while no room has been
// added, and 5 is the one relation that passes an entry with encryption 2.
constexpr int64_t kStudent = 2;
constexpr int64_t kWhiteList = 5;
}  // namespace

// The first account goes into the table next to those of addAccount, so sign-in treats them alike.
// serveUploads has to stay the first registration, because its wildcard GET route must lose to the
// later ones under /files/.
ApiService::ApiService(bool tls, Account account) : server_(options(tls)), account_(std::move(account)) {
    table_->accounts.push_back(account_);
    serveUploads();
    server_.on("POST", "/orvi/api/user/login.do", [table = table_](const RecordedRequest& request) {
        // A body that is not JSON becomes an empty object, so it matches no account and ends in
        // the ordinary sign-in refusal.
        auto body = request.json().value_or(platform::Json::object());
        std::lock_guard lock(table->mu);
        // A WeChat sign-in names the account by its union id (see serveAccounts).
        const bool byUnionId = body.contains("user_unionid");
        // Empty credentials never match: an account without a password cannot sign in by phone
        // number, and one without a union id cannot sign in by union id, even when the request
        // sends an empty text.
        auto it = std::find_if(table->accounts.begin(), table->accounts.end(), [&](const Account& a) {
            if (byUnionId) return !a.unionId.empty() && textIn(body, "user_unionid") == a.unionId;
            return !a.password.empty() && textIn(body, "user_phone_num") == a.phone &&
                   textIn(body, "user_password") == a.password;
        });
        // An unknown union id has its own code, 200002, which sets it apart from code 2 for a
        // wrong phone number or password.
        if (it == table->accounts.end() && byUnionId)
            return Reply::json({{"errorcode", 200002}, {"errormsg", "用户未注册"}});
        if (it == table->accounts.end())
            return Reply::json({{"errorcode", 2}, {"errormsg", "账号或密码错误"}});
        // Built while the lock is still held, as the iterator points into the shared account list.
        return Reply::json(sessionReply(*it));
    });
    server_.on("POST", "/orvi/api/user/logout.do", Reply::json(ok()));
    serveRoomTable();
    serveEvaluations();
    serveClassTable();
    serveAccounts();
    serveHomeCourses();
    serveProfile();
    serveSettings();
    serveRooms();
    serveRecordings();
    serveSearch();
    serveBalance();
    servePayments();
    servePages();

    courseProperties_.serve(server_);
    // Turns a token into a user id for the certification routes; an empty token or an unknown one
    // gives "". The table's lock is released on return, before those routes take the lock of their
    // own store.
    certifications_.serve(server_, [table = table_](const std::string& token) {
        std::lock_guard lock(table->mu);
        for (const auto& a : table->accounts)
            if (!token.empty() && a.token == token) return a.userId;
        return std::string();
    });
    // The log system's two upload endpoints accept.
    server_.on("POST", "/orvi/logsys/client/v1/uploadrequest", Reply::json(ok()));
    server_.on("POST", "/orvi/logsys/client/v1/logfile/upload", Reply::json(ok()));
}

// Uploads: the file endpoint keeps the file's bytes and answers, as plain text, the URL it is served
// at ("<base>/files/N.png"). At most kMaxUploads files are kept (the oldest goes first), each of at
// most kMaxUploadBytes. Registered before every other route, so that a later route under /files/
// (the poster, the recordings' clip) is looked up first and wins over this one.
void ApiService::serveUploads() {
    // Taken once, by value, so the handler needs no access to the service; every upload URL
    // carries the port the server reports at this moment.
    const std::string base = baseUrl();
    struct Uploads {
        std::mutex mu;
        int next = 0;
        std::map<int, FormPart> files;
    };
    // Together the two limits bound what the uploads hold: 64 files of 8 MiB (8388608 bytes) each,
    // 512 MiB at most.
    constexpr std::size_t kMaxUploads = 64;
    constexpr std::size_t kMaxUploadBytes = 8u << 20;
    auto uploads = std::make_shared<Uploads>();
    server_.on("POST", "/base/common/upload/upload", [uploads, base](const RecordedRequest& req) {
        const FormPart* file = nullptr;
        // The first part with a file name is the upload; plain form fields have none and are
        // passed over.
        for (const auto& part : req.parts)
            if (!file && !part.fileName.empty()) file = &part;
        // Checked before a number is taken, so a refused file leaves no gap in the numbering.
        if (file && file->content.size() > kMaxUploadBytes) return Reply::withStatus(413, "file too large");
        std::lock_guard lock(uploads->mu);
        // Numbers start at 1 and are not reused, even after a file is dropped. A request without a
        // file part gets a number and a URL too, but nothing is stored and that URL answers 404.
        const int n = ++uploads->next;
        if (file) {
            // The map is ordered by number, so begin() is the oldest file: storing a 65th one
            // drops the lowest number.
            uploads->files[n] = *file;
            while (uploads->files.size() > kMaxUploads) uploads->files.erase(uploads->files.begin());
        }
        return Reply::text(fmt::format("{}/files/{}.png", base, n));
    });
    server_.on("GET", "/files/*", [uploads](const RecordedRequest& req) {
        int n = 0;
        if (std::sscanf(req.path.c_str(), "/files/%d.png", &n) != 1)
            return Reply::withStatus(404, "no such file");
        std::lock_guard lock(uploads->mu);
        auto it = uploads->files.find(n);
        if (it == uploads->files.end()) return Reply::withStatus(404, "no such file");
        // Only an image type sent with the upload is kept; application/octet-stream, for example,
        // is served as image/png.
        const std::string type =
            it->second.contentType.rfind("image/", 0) == 0 ? it->second.contentType : "image/png";
        return Reply::text(it->second.content, type);
    });
}

void ApiService::serveRoomTable() {
    auto table = table_;
    // Finds the caller and the room under the table's lock; nothing for either when unknown.
    struct Found {
        const Account* account = nullptr;
        const Room* room = nullptr;
        int64_t relation = 0;
        bool bought = false;
    };
    // Takes no lock itself: the handler must hold table->mu for as long as it uses the result,
    // since the pointers lead into lists that addAccount and addRoom change. Relation stays 0 and
    // bought stays false unless both the account and the room are known.
    auto find = [table](const platform::Json& body, const Room* room) {
        Found f;
        f.room = room;
        const std::string token = textIn(body, "user_token");
        for (const auto& a : table->accounts)
            if (!token.empty() && a.token == token) f.account = &a;
        if (f.account && room) {
            // A relation set for the room, else the one the courses the caller holds give.
            auto r = table->relations.find({f.account->userId, room->chapterId});
            // A relation set by hand wins even when it is 0, so a test can take away what a held
            // course would give.
            f.relation = r != table->relations.end()
                             ? r->second
                             : catalogueRelation(*table, f.account->userId, room->chapterId);
            f.bought = chapterBought(*table, f.account->userId, room->chapterId);
        }
        return f;
    };
    // Like find, this relies on the caller's lock. The first room with the id wins, and null means
    // there is none.
    auto roomById = [table](int64_t id) -> const Room* {
        for (const auto& room : table->rooms)
            if (room.chapterId == id) return &room;
        return nullptr;
    };

    server_.on("POST", "/orvi/api/course/list/info.do", [table](const RecordedRequest& request) {
        auto body = request.json().value_or(platform::Json::object());
        std::lock_guard lock(table->mu);
        // With no room added, this route and the two below give stock answers that fit together:
        // chapter 1024 without encryption, relation 2, room "1024". A test that doesn't care about
        // rooms can thus enter one. The first addRoom turns all three off, and unknown rooms are
        // refused with code 10 from then on.
        if (table->rooms.empty()) return Reply::json(ok({{"course_chapter_id", 1024}, {"encryption", 0}}));
        const std::string alias = textIn(body, "course_chapter_alias");
        for (const auto& room : table->rooms) {
            if (room.alias != alias) continue;
            return Reply::json(ok({{"course_chapter_id", room.chapterId},
                                   {"course_chapter_alias", room.alias},
                                   {"course_chapter_title", room.title},
                                   {"course_chapter_encryption", room.encryption},
                                   {"course_type_id", room.courseType},
                                   {"course_is_series", room.isSeries},
                                   {"room_role_encryption", room.roleEncryption}}));
        }
        return refusal(10, "课程不存在");
    });
    server_.on("POST", "/orvi/api/course/courseuser/role.do",
               [table, find, roomById](const RecordedRequest& request) {
                   auto body = request.json().value_or(platform::Json::object());
                   std::lock_guard lock(table->mu);
                   if (table->rooms.empty()) return Reply::json(ok({{"user_relation", kStudent}}));
                   // The room id may come as a number or as decimal text. An unknown account is
                   // reported before an unknown room, the reverse of the order in the entry check
                   // below.
                   auto f = find(body, roomById(numberIn(body, "course_chapter_id")));
                   if (!f.account) return refusal(4, "账号不存在");
                   if (!f.room) return refusal(10, "课程不存在");
                   // Only relations 1 and 3 are passed on to the listener. It runs with the
                   // table's lock held, so it must not wait for anything that needs the table.
                   if ((f.relation == 1 || f.relation == 3) && table->vouched)
                       table->vouched(std::to_string(f.room->chapterId), f.account->userId,
                                      static_cast<int>(f.relation));
                   return Reply::json(ok({{"user_relation", f.relation}}));
               });
    server_.on(
        "POST", "/orvi/api/course/chaptervalidate.do",
        [table, find, roomById](const RecordedRequest& request) {
            auto body = request.json().value_or(platform::Json::object());
            std::lock_guard lock(table->mu);
            if (table->rooms.empty()) return Reply::json(ok({{"room_id", "1024"}}));
            // The kind of entry the client asks for, not the room's own setting. It decides which
            // key holds the id (2 reads course_id, 3 reads room_id, the rest course_chapter_id),
            // and all of them are compared with chapterId.
            const int64_t encryption = numberIn(body, "encryption");
            const char* idKey = encryption == 2   ? "course_id"
                                : encryption == 3 ? "room_id"
                                                  : "course_chapter_id";
            const Room* room = roomById(numberIn(body, idKey));
            if (!room) return refusal(10, "课程不存在");
            // The reply shared by each way in; the room id goes out as text, so chapter 1024
            // becomes "1024".
            const Reply entered = Reply::json(ok({{"room_id", std::to_string(room->chapterId)}}));
            // Entry by URL token needs no account, only a non-empty login_id. It returns before
            // the account, purchase and password checks, and a token the room doesn't know still
            // enters, just without a role being vouched for.
            if (encryption == 3) {
                const std::string loginId = textIn(body, "login_id"), token = textIn(body, "token");
                if (loginId.empty()) return refusal(3, "参数错误");
                // Only a token the room knows vouches for a role; the URL's own role does not.
                auto granted = room->urlTokens.find(token);
                if (!token.empty() && granted != room->urlTokens.end() && table->vouched)
                    table->vouched(std::to_string(room->chapterId), loginId,
                                   static_cast<int>(granted->second));
                return entered;
            }
            auto f = find(body, room);
            if (!f.account) return refusal(4, "账号不存在");
            // A white-list entry is settled by the relation alone: neither the purchase nor the
            // password is looked at.
            if (encryption == 2) return f.relation == kWhiteList ? entered : refusal(9, "不在白名单中");
            // Comes before the password, so someone who has not bought a paid room gets -100 even
            // with the right password.
            if (room->paid && !f.bought) return refusal(-100, "课程未购买");
            if (encryption == 1 && textIn(body, "pwd") != room->password) return refusal(-1, "密码错误");
            // Asking for an open entry to a room with encryption 1 is refused for relations 2 and
            // 0. Other relations get in without a password: relation 3 enters, relation 2 gets -1.
            if (encryption == 0 && room->encryption == 1 && (f.relation == kStudent || f.relation == 0))
                return refusal(-1, "密码错误");
            return entered;
        });
}

// ---- Course properties ----------------------------------------------------------------------------

struct CourseProperties::Store {
    std::mutex mu;
    // 0 lets actions through; any other value is the errorcode given to each action.
    int64_t refusal = 0;
    std::map<std::string, platform::Json> rooms;                            // course → room keys
    std::map<std::pair<std::string, std::string>, platform::Json> members;  // (course, user) → keys
};

namespace {
// An id in a body: a text as it stands, a number in decimal; "" for anything else.
std::string idTextIn(const platform::Json& body, const char* key) {
    // Lets a client send ids either way: the number 42 and the text "42" both become "42" and
    // reach the same stored entry. Text is not normalised, so "042" is a different id.
    auto it = body.find(key);
    if (it == body.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    return it->is_number_integer() ? it->dump() : std::string();
}

// The request's JSON object; an empty one for any other body.
platform::Json objectBody(const RecordedRequest& request) {
    // Arrays and plain values are replaced as well, because Json::value, which the handlers call
    // on the result, throws on anything but an object.
    auto body = request.json();
    return body && body->is_object() ? *body : platform::Json::object();
}

// The course's stored keys as a property list: one object, or none.
platform::Json propertyList(const platform::Json* keys) {
    // Keys {"a": 1} become [{"a": 1}], and null becomes []. The explicit array() keeps the object
    // wrapped in a list.
    return keys ? platform::Json::array({*keys}) : platform::Json::array();
}
}  // namespace

CourseProperties::CourseProperties() : store_(std::make_shared<Store>()) {}

// Holds until it is called again, with 0 to lift it. Only action.do looks at it; select.do keeps
// answering.
void CourseProperties::refuseActions(int64_t errorcode) {
    std::lock_guard lock(store_->mu);
    store_->refusal = errorcode;
}

void CourseProperties::serve(HttpServer& server) const {
    server.on("POST", "/orvi/api/course/action.do", [store = store_](const RecordedRequest& request) {
        const auto body = objectBody(request);
        std::lock_guard lock(store->mu);
        if (store->refusal != 0) return refusal(store->refusal, "操作失败");
        const std::string course = idTextIn(body, "course_id");
        const auto keys = body.value("key", platform::Json());
        const auto values = body.value("value", platform::Json());
        const int64_t flag = numberIn(body, "flag_user");
        const std::string member = idTextIn(body, "target_user_id");
        // Keys and values are parallel lists and must have equal length. flag_user 0 addresses the
        // room and 1 one member, who must then be named; a missing flag reads as -1 and is
        // refused.
        if (course.empty() || !keys.is_array() || !values.is_array() || keys.size() != values.size() ||
            (flag != 0 && flag != 1) || (flag == 1 && member.empty()))
            return refusal(3, "参数错误");
        // All keys are checked before the first write, so a refused request changes nothing.
        for (const auto& key : keys)
            if (!key.is_string()) return refusal(3, "参数错误");
        // Indexing creates a missing entry as null, which the next line turns into an object. The
        // new keys are then merged in: with {"a": 1} stored, keys ["b"] and values [2] give {"a":
        // 1, "b": 2}, and a repeated key takes the later value.
        auto& stored = flag == 0 ? store->rooms[course] : store->members[{course, member}];
        if (!stored.is_object()) stored = platform::Json::object();
        for (size_t i = 0; i < keys.size(); ++i) stored[keys[i].get<std::string>()] = values[i];
        return Reply::json(ok());
    });
    server.on("POST", "/orvi/api/course/select.do", [store = store_](const RecordedRequest& request) {
        const auto body = objectBody(request);
        std::lock_guard lock(store->mu);
        // Looks up with find so that asking creates no entries. The member is the login_id here,
        // where action.do names it target_user_id; an unknown course or member gives an empty
        // list, not a refusal.
        const std::string course = idTextIn(body, "course_id");
        auto room = store->rooms.find(course);
        auto member = store->members.find({course, idTextIn(body, "login_id")});
        return Reply::json(
            ok({{"courseproperty", propertyList(room == store->rooms.end() ? nullptr : &room->second)},
                {"userproperty", propertyList(member == store->members.end() ? nullptr : &member->second)}}));
    });
}

// ---- end course properties ------------------------------------------------------------------------

// ---- Certifications and feedback ------------------------------------------------------------------

struct Certifications::Store {
    std::mutex mu;
    int64_t refusal = 0;
    // The whole reply of allcategory.do, which is also the list that submitted category ids are
    // checked against.
    platform::Json categories = Certifications::defaultCategories();
    std::map<std::string, std::pair<int64_t, std::string>> states;  // user → (data, info)
    std::map<std::string, platform::Json> records;                  // user → record
    std::vector<platform::Json> feedback;
};

Certifications::Certifications() : store_(std::make_shared<Store>()) {}

// A bare array without errorcode, since allcategory.do sends it as it stands.
platform::Json Certifications::defaultCategories() {
    return platform::Json::array({{{"categoryId", 1}, {"categoryInfo", "职业技能"}},
                                  {{"categoryId", 2}, {"categoryInfo", "语言学习"}},
                                  {{"categoryId", 3}, {"categoryInfo", "兴趣爱好"}},
                                  {{"categoryId", 4}, {"categoryInfo", "学历教育"}},
                                  {{"categoryId", 5}, {"categoryInfo", "少儿培训"}}});
}

void Certifications::serve(HttpServer& server, TokenLookup userForToken) const {
    // Runs `answer` for the caller's account under the store's lock, after the scripted refusal
    // and the token check.
    auto route = [store = store_, userForToken](auto answer) {
        return [store, userForToken, answer](const RecordedRequest& request) {
            const auto body = objectBody(request);
            // Resolved before the store's lock is taken, because the lookup locks the account
            // table; this way the two locks are never held together here.
            const std::string user = userForToken(textIn(body, "user_token"));
            std::lock_guard lock(store->mu);
            if (store->refusal != 0) return refusal(store->refusal, "操作失败");
            if (user.empty()) return refusal(4, "账号不存在");
            // The answer gets the store by reference with the lock held, so it may read and change
            // it but must not call the public setters, which take the same lock.
            return answer(*store, user, body);
        };
    };
    server.on(
        "POST", "/orvi/api/usercenterauth/userstate.do",
        route([](Store& store, const std::string& user, const platform::Json&) {
            auto it = store.states.find(user);
            // A user with no state yet is reported as state 0 with an empty info.
            const auto state = it == store.states.end() ? std::pair<int64_t, std::string>{0, ""} : it->second;
            return Reply::json(ok({{"data", state.first}, {"info", state.second}}));
        }));
    server.on("POST", "/orvi/api/usercenterauth/allcategory.do",
              route([](Store& store, const std::string&, const platform::Json&) {
                  return Reply::json(store.categories);
              }));
    server.on("POST", "/orvi/api/usercenterauth/authinfo.do",
              route([](Store& store, const std::string& user, const platform::Json&) {
                  auto it = store.records.find(user);
                  return Reply::json(ok(it == store.records.end() ? platform::Json::object() : it->second));
              }));
    // First and repeated submissions share one handler; a repeated one replaces the user's record.
    for (const char* path : {"/orvi/api/usercenterauth/auth.do", "/orvi/api/usercenterauth/reauth.do"})
        server.on(
            "POST", path, route([](Store& store, const std::string& user, const platform::Json& body) {
                const int64_t type = numberIn(body, "auth_type");
                // Type 2 needs organization_name as well as the other rows; type 1 may leave it
                // out. A missing auth_type reads as -1 and is refused.
                if (type != 1 && type != 2) return refusal(3, "参数错误");
                // Every row filled: an institution's name too.
                for (const char* key : {"organization_name", "contact_name", "area", "phone_num", "email"})
                    if ((type == 2 || std::string_view(key) != "organization_name") &&
                        textIn(body, key).empty())
                        return refusal(3, fmt::format("参数错误: {}", key).c_str());
                const int64_t category = numberIn(body, "category_id");
                std::string categoryName;
                // The id has to be in the current list, so setCategories also changes what can be
                // submitted. The is_object test guards c.value, which throws on other kinds, as a
                // test may install a reply of any shape. A missing id reads as -1 and matches
                // nothing.
                for (const auto& c : store.categories)
                    if (category > 0 && c.is_object() && c.value("categoryId", int64_t(-1)) == category)
                        categoryName = c.value("categoryInfo", std::string());
                if (categoryName.empty()) return refusal(3, "主营类目不存在");
                // The right side is evaluated before records[user] inserts, so the first record of
                // all gets authId 1.
                store.records[user] = {{"authId", int64_t(store.records.size() + 1)},
                                       {"userId", user},
                                       {"organizationName", textIn(body, "organization_name")},
                                       {"contactName", textIn(body, "contact_name")},
                                       {"categoryId", category < 0 ? 0 : category},
                                       {"categoryName", categoryName},
                                       {"area", textIn(body, "area")},
                                       {"email", textIn(body, "email")},
                                       {"contactPhoneNum", textIn(body, "phone_num")},
                                       {"authType", type},
                                       {"authStateId", "1"}};
                // A submission sets state 1 with no info, replacing what setState gave before; to
                // play a decision, call setState afterwards.
                store.states[user] = {1, ""};
                return Reply::json(ok());
            }));
    server.on("POST", "/orvi/api/feedback.do",
              route([](Store& store, const std::string& user, const platform::Json& body) {
                  const std::string content = textIn(body, "content");
                  // Only the content is required; a missing contact is stored as "".
                  if (content.empty()) return refusal(3, "参数错误");
                  store.feedback.push_back(
                      {{"user_id", user}, {"content", content}, {"contact", textIn(body, "contact")}});
                  return Reply::json(ok());
              }));
}

void Certifications::setState(const std::string& userId, int64_t state, const std::string& info) {
    std::lock_guard lock(store_->mu);
    store_->states[userId] = {state, info};
}

// Takes the complete reply, not just a list, so a test can also script an odd or failing one.
void Certifications::setCategories(platform::Json reply) {
    std::lock_guard lock(store_->mu);
    store_->categories = std::move(reply);
}

void Certifications::setRecord(const std::string& userId, platform::Json record) {
    std::lock_guard lock(store_->mu);
    store_->records[userId] = std::move(record);
}

// Gives a copy made under the lock, so the caller can inspect it while the server goes on
// answering; nullopt means that nothing was submitted or set for the user.
std::optional<platform::Json> Certifications::record(const std::string& userId) const {
    std::lock_guard lock(store_->mu);
    auto it = store_->records.find(userId);
    if (it == store_->records.end()) return std::nullopt;
    return it->second;
}

// Applies to all the certification and feedback routes and is checked before the token, so even an
// unknown caller gets this code. 0 lifts it.
void Certifications::refuse(int64_t errorcode) {
    std::lock_guard lock(store_->mu);
    store_->refusal = errorcode;
}

std::vector<platform::Json> Certifications::feedback() const {
    std::lock_guard lock(store_->mu);
    return store_->feedback;
}

// ---- end certifications ---------------------------------------------------------------------------

void ApiService::addAccount(const Account& account) {
    std::lock_guard lock(table_->mu);
    table_->accounts.push_back(account);
}

void ApiService::addRoom(const Room& room) {
    std::lock_guard lock(table_->mu);
    table_->rooms.push_back(room);
}

// Replaces the previous listener. It is called from the request handlers with the table's lock
// held.
void ApiService::onRoleVouched(RoleVouched vouched) {
    std::lock_guard lock(table_->mu);
    table_->vouched = std::move(vouched);
}

// The alias is turned into chapter ids at once, so the room must have been added before; an
// unknown alias changes nothing. If several rooms share the alias, each gets the relation.
void ApiService::setRelation(const std::string& userId, const std::string& alias, int64_t relation) {
    std::lock_guard lock(table_->mu);
    for (const auto& room : table_->rooms)
        if (room.alias == alias) table_->relations[{userId, room.chapterId}] = relation;
}

// As with setRelation, the room must already be in the table, otherwise nothing is recorded.
void ApiService::setBought(const std::string& userId, const std::string& alias) {
    std::lock_guard lock(table_->mu);
    for (const auto& room : table_->rooms)
        if (room.alias == alias) table_->bought.insert({userId, room.chapterId});
}

void ApiService::serveEvaluations() {
    // The script is read on each request, so one service can accept, refuse and stay silent in
    // turn as the test calls setEvaluationAnswer.
    server_.on("POST", kEvaluationPath, [script = evaluationScript_](const RecordedRequest&) {
        std::lock_guard lock(script->mu);
        const EvaluationAnswer& answer = script->answer;
        switch (answer.kind) {
            case EvaluationAnswer::Kind::Refuse:
                return Reply::json({{"errorcode", answer.code}, {"errormsg", answer.message}});
            case EvaluationAnswer::Kind::Silent: {
                // Held until the server stops, long past any client's time-out.
                Reply reply = Reply::json(ok());
                reply.delaySeconds = 3600;
                return reply;
            }
            case EvaluationAnswer::Kind::Accept:
                break;
        }
        return Reply::json(ok());
    });
}

void ApiService::setEvaluationAnswer(EvaluationAnswer answer) {
    std::lock_guard lock(evaluationScript_->mu);
    evaluationScript_->answer = std::move(answer);
}

std::vector<platform::Json> ApiService::evaluations() const {
    std::vector<platform::Json> bodies;
    // A body that is not JSON is kept as a JSON text, so each recorded request still has its
    // entry, in the order the server returns them.
    for (const auto& request : server_.requestsTo(kEvaluationPath))
        bodies.push_back(request.json().value_or(platform::Json(request.body)));
    return bodies;
}

std::string ApiService::baseUrl() const {
    return (server_.isTls() ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(server_.port());
}

// Points both the production and the test base at this server, so it doesn't matter which one the
// client picks. The settings are shared by the whole process and stay changed after this object is
// gone; the CA bundle is touched only for TLS.
void ApiService::useAsApiBase() const {
    auto& settings = platform::Settings::shared();
    settings.set("app", "apiBaseProduction", baseUrl() + "/");
    settings.set("app", "apiBaseTest", baseUrl() + "/");
    if (server_.isTls()) settings.set("net", "caBundle", server_.caBundlePath());
}

}  // namespace orvi::loopback
