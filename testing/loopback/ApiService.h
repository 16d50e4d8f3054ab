// The service API on loopback for the SDK's business calls (sign-in, sign-out, room lookup, role,
// room logins), over HTTPS by default with the test CA; the client is pointed at it through
// settings ("app"."apiBaseProduction" and "apiBaseTest", "net"."caBundle").
//
// Default replies: sign-in ("orvi/api/user/login.do") answers errorcode 0 with a token, the
// account's flat session fields ("user_id", "user_nickname", "user_phone_num", "num_type",
// "flag_password", "user_extends", "user_avatar_url", "user_sex_id", "user_area_id", which the
// client's session reads from the reply's top level) and a nested user record when the phone and
// password match a registered account, else errorcode 2 "账号或密码错误"; sign-out
// answers errorcode 0. Until a room is added, room info, role ({"user_relation": 2}) and room logins answer
// errorcode 0 with a small payload; once rooms are added they answer from the room table (below).
// The file upload
// ("/base/common/upload/upload") answers a stored-file URL as plain text; the log system's uploads
// ("/orvi/logsys/client/v1/uploadrequest", ".../logfile/upload") answer errorcode 0. Course actions
// and the course's status are served from its course properties (below). Tests script other
// replies on server() (later routes win) and read the recorded requests there.
#pragma once

#include "testing/loopback/HttpServer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orvi::loopback {

// ---- Course properties ----------------------------------------------------------------------------
// The switches a teacher sets on a course, kept per course: "orvi/api/course/action.do" stores the
// keys of its "key" list with the values of its "value" list, as the room's (flag_user 0) or as a
// member's (flag_user 1, "target_user_id"), and answers errorcode 0; a request without a course, with
// lists of different lengths or without the member answers 3 "参数错误" and stores nothing, and so
// does every request while a refusal is scripted (with its code). "orvi/api/course/select.do"
// answers the course's room keys as "courseproperty" and the keys of the member "login_id" as
// "userproperty", each a list of one object, or empty when nothing is stored. Thread-safe; copies
// share one store.
class CourseProperties {
public:
    CourseProperties();
    // Serves both paths on `server` (later routes win over earlier ones).
    void serve(HttpServer& server) const;
    // Course actions answer `errorcode` ("操作失败") and store nothing; 0 accepts them again.
    void refuseActions(int64_t errorcode);

private:
    struct Store;
    std::shared_ptr<Store> store_;
};
// ---- end course properties ------------------------------------------------------------------------

// ---- Certifications and feedback ------------------------------------------------------------------
// Per account (found by the body's "user_token"; an unknown token answers 4 "账号不存在"):
//   "orvi/api/usercenterauth/userstate.do"  {"errorcode":0, "data": state, "info": text}
//   "orvi/api/usercenterauth/allcategory.do" the category list: a bare JSON array of
//                                            {categoryId, categoryInfo} (or what a test scripts)
//   "orvi/api/usercenterauth/auth.do"        keeps the submission as the account's record (keys
//                                            renamed as the record's, the category's name added),
//                                            state 1; auth_type other than 1 or 2 answers
//                                            3 "参数错误", an empty or missing row 3 "参数错误:
//                                            KEY" (contact_name, area, phone_num, email, and an
//                                            institution's organization_name), a category_id not
//                                            in the list (0 too) 3 "主营类目不存在"; each keeps
//                                            nothing
//   "orvi/api/usercenterauth/reauth.do"      the re-certification: as auth.do
//   "orvi/api/usercenterauth/authinfo.do"    errorcode 0 with the record's fields at the top level
//   "orvi/api/feedback.do"                   keeps content and contact; an empty content answers
//                                            3 "参数错误"
// A scripted refusal answers every one of these paths with its code. Thread-safe; copies share
// one store.
class Certifications {
public:
    using TokenLookup = std::function<std::string(const std::string& token)>;  // user id, "" unknown

    Certifications();
    void serve(HttpServer& server, TokenLookup userForToken) const;

    // The state "data" (and "info") of an account.
    void setState(const std::string& userId, int64_t state, const std::string& info = "");
    // The whole reply of the category list (an array by default; any JSON value for a test).
    void setCategories(platform::Json reply);
    // The record an account has (its fields as authinfo.do answers them).
    void setRecord(const std::string& userId, platform::Json record);
    std::optional<platform::Json> record(const std::string& userId) const;
    // Every path answers `errorcode` ("操作失败"); 0 serves again.
    void refuse(int64_t errorcode);
    // Feedback received so far: {"user_id", "content", "contact"} each.
    std::vector<platform::Json> feedback() const;

    static platform::Json defaultCategories();

private:
    struct Store;
    std::shared_ptr<Store> store_;
};
// ---- end certifications ---------------------------------------------------------------------------

class ApiService {
public:
    struct Account {
        std::string phone = "13800000000";
        std::string password = "pw-loopback-1";
        std::string token = "tok-loopback-1";
        std::string userId = "10001";
        std::string nickname = "Loopback";
        // The flat session fields the sign-in reply carries beside the token (texts, as the
        // service sends them): "num_type" (0 a sub-account), "flag_password" ("0": no password
        // yet), "user_extends" (JSON text), "user_avatar_url", "user_sex_id", "user_area_id".
        std::string numType = "1";
        std::string flagPassword = "1";
        std::string userExtends = R"({"user_intro":"","window_flag":1})";
        std::string avatarUrl;
        std::string sexId = "1";
        std::string areaId = "0";
        std::string unionId;      // the WeChat union id the account signs in with ("" none)
        std::string money = "0";  // the coin balance, an exact decimal text (Balance, below)
    };

    // One class of the room table. Room info ("course/list/info.do") finds it by alias and answers
    // its keys; the role lookup answers the caller's "user_relation" to it (set with setRelation,
    // else the course catalogue's, below; 0 without one); the
    // room logins ("course/chaptervalidate.do", by the request's "encryption") answer:
    //   0, 1, 4  -100 "课程未购买" when the room is paid and the caller did not buy it (setBought, or
    //            a paid course of the catalogue that holds the room);
    //   1        -1 "密码错误" for a password other than the room's;
    //   0        -1 "密码错误" for a student (relation 2 or none) in a class-password room;
    //   2        9 "不在白名单中" unless the caller's relation is 5;
    //   3        3 "参数错误" without a login_id (the caller is the app URL's, no account); a
    //            "token" among the room's `urlTokens` vouches for the role it grants;
    // errorcode 10 "课程不存在" for an unknown room, 4 "账号不存在" for an unknown token, else
    // errorcode 0 with the room id.
    struct Room {
        std::string alias;      // course_chapter_alias
        int64_t chapterId = 0;  // course_chapter_id
        std::string title;      // course_chapter_title
        int64_t encryption =
            0;  // course_chapter_encryption: 0 open, 1 password, 2 white list, 3 app URL, 4 paid
        std::string courseType = "1";  // course_type_id ("3": a kind the client refuses)
        int64_t isSeries = 0;          // course_is_series
        platform::Json roleEncryption = platform::Json::array();  // room_role_encryption
        std::string password;                                     // the class password
        bool paid = false;
        // App-URL tokens → the role each grants its URL's login id in this room (D3).
        std::map<std::string, int64_t> urlTokens;
    };

    ApiService() : ApiService(true, Account{}) {}
    ApiService(bool tls, Account account);

    HttpServer& server() { return server_; }
    const Account& account() const { return account_; }
    // Room table (thread-safe; the server's threads read it).
    void addAccount(const Account& account);
    void addRoom(const Room& room);
    // The account's relation to the room (1 teacher, 2 student, 3 assistant, 4 listener, 5 white
    // list).
    void setRelation(const std::string& userId, const std::string& alias, int64_t relation);
    void setBought(const std::string& userId, const std::string& alias);
    // D3: told (on the server's thread) of each role this service vouches for a user in a room (the
    // room id is the chapter id): a teacher's or assistant's relation answered by the role look-up,
    // and the role an app URL's token grants its login id at the URL's room login.
    using RoleVouched = std::function<void(const std::string& roomId, const std::string& userId, int role)>;
    void onRoleVouched(RoleVouched vouched);
    // "https://localhost:PORT" (no trailing slash).
    std::string baseUrl() const;
    // Points the client's API bases and CA bundle at this service.
    void useAsApiBase() const;
    // The pages this service hosts (the whiteboard at "/kiptu_cdn/hb/Whiteboard.html", its style
    // sheet and script beside it; the user agreement at "/client_cdn/h5/agreement.html", the privacy
    // policy "privacy.html" beside it) are the files of testing/loopback/pages/, found under
    // $ORVI_SOURCE_DIR or where the sources were built from; a missing file answers 404.
    static std::filesystem::path pagesFolder();
    // The file of that folder at `file` (a path below it), read now, as a reply that is not cached;
    // 404 when it is missing.
    static Reply pageFile(const std::string& file, const std::string& contentType);
    // The course properties this service keeps and serves.
    CourseProperties& courseProperties() { return courseProperties_; }
    // The certifications and feedback this service keeps.
    Certifications& certifications() { return certifications_; }

    // ---- Course evaluations -------------------------------------------------------------------
    // The evaluation a member sends when it leaves a class ("orvi/api/course/comment/create.do")
    // is answered errorcode 0, or as scripted: a refusal with its code and message, or no answer
    // until the server stops (the caller's time-out). Thread-safe.
    struct EvaluationAnswer {
        enum class Kind { Accept, Refuse, Silent } kind = Kind::Accept;
        int64_t code = 0;
        std::string message;
    };
    static constexpr const char* kEvaluationPath = "/orvi/api/course/comment/create.do";
    void setEvaluationAnswer(EvaluationAnswer answer);
    // The bodies received so far, in order (a body that is not JSON as its text).
    std::vector<platform::Json> evaluations() const;

    // ---- Class table ----------------------------------------------------------------------------
    // The classes each account created, kept per user id. "orvi/api/course/create.do" and
    // "orvi/api/course/update.do" find the caller by "user_token" (4 "账号不存在" when unknown) and
    // check the body's keys and types as the class forms send them (3 "参数错误" naming the first
    // bad key, nothing stored); create stores a new class (chapter ids from 5001, alias "C" and the
    // id) and update replaces the caller's class "course_chapter_id" (10 "课程不存在" when the caller
    // has none of that id); both answer errorcode 0. "orvi/api/course/newchapterlist.do" lists the
    // caller's classes, newest first, as course records in "data", by "page" (from 1) and "cnt".
    // A scripted answer replaces acceptance: a refusal (code and message; nothing stored) or a
    // connection cut in the middle of the reply. Thread-safe.
    struct ClassAnswer {
        enum class Kind { Accept, Refuse, Cut } kind = Kind::Accept;
        int64_t code = 0;
        std::string message;
    };
    static constexpr const char* kCreateClassPath = "/orvi/api/course/create.do";
    static constexpr const char* kUpdateClassPath = "/orvi/api/course/update.do";
    static constexpr const char* kClassListPath = "/orvi/api/course/newchapterlist.do";
    void setClassAnswer(ClassAnswer answer);
    // Adds a class record (service keys: "course_chapter_title", "course_chapter_start_time" …) to
    // the user's table; a record without "course_chapter_id" gets the next id and its alias.
    void addClass(const std::string& userId, platform::Json record);
    // The user's classes, oldest first.
    std::vector<platform::Json> classes(const std::string& userId) const;
    struct ClassTable;
    // ---- end class table --------------------------------------------------------------------------

    // ---- Accounts: SMS codes, registration, password reset, union-id sign-in --------------------
    // "orvi/api/contact/send/code/mobile.do" issues a code for (phone_num, function_type) and
    // keeps the last one of each pair: "1" (registration) and "4" (WeChat binding) refuse a phone
    // that has an account (6 "手机号已注册"), "2" (password reset) one that has none (4 "账号不存在");
    // an empty phone answers 3 "参数错误". Codes are six random digits, or the fixed code set.
    // "orvi/api/user/register.do" checks the code of function "1" (with "user_unionid": of "4";
    // else 5 "验证码错误") and that the phone has no account (6), then adds the account (with a
    // union id: a WeChat account without a password, "flag_password" "0"); a code is good once.
    // "orvi/api/user/forget.do" checks the code of function "2" and the account (4), then sets the
    // password. "orvi/api/user/login.do" with "user_unionid" answers the session of the account
    // holding that (non-empty) union id, else 200002 "用户未注册". Thread-safe.
    static constexpr const char* kSendCodePath = "/orvi/api/contact/send/code/mobile.do";
    static constexpr const char* kRegisterPath = "/orvi/api/user/register.do";
    static constexpr const char* kForgetPath = "/orvi/api/user/forget.do";
    static constexpr const char* kLoginPath = "/orvi/api/user/login.do";
    // Every code request issues `code` ("" goes back to random codes).
    void setFixedSmsCode(std::string code);
    // The last code issued for the phone and function, or nothing.
    std::optional<std::string> lastSmsCode(const std::string& phone, const std::string& functionType) const;
    // Code requests answer `errorcode` with `message` and issue nothing; 0 serves again.
    void refuseSmsCodes(int64_t errorcode, std::string message = "发送失败");
    // The account of the phone number, or nothing.
    std::optional<Account> accountWithPhone(const std::string& phone) const;
    // The sign-in reply of an account.
    static platform::Json sessionReply(const Account& account);
    struct SmsCodes;
    // ---- end accounts ---------------------------------------------------------------------------
    // ---- Home and courses ---------------------------------------------------------------------
    // "orvi/api/homepage/study/center.do" signs the caller (by "user_token") up for the course
    // "course_id" (a decimal text) and answers errorcode 0 "报名成功", or a refusal (Course
    // catalogue, below) or the scripted one; "orvi/api/course/chaptercourselist.do" answers the
    // chapters of the course "course_id" (a number) as a bare JSON array: the rows scripted with
    // setCourseChapters, else its lessons in the catalogue (empty for an unknown course);
    // "orvi/api/video/select.do" answers an empty array; "orvi/api/share/poster" answers
    // {"Android": the address of a poster PNG this service serves at kPosterPath}. Thread-safe.
    static constexpr const char* kSignUpPath = "/orvi/api/homepage/study/center.do";
    static constexpr const char* kChapterListPath = "/orvi/api/course/chaptercourselist.do";
    static constexpr const char* kVideoSelectPath = "/orvi/api/video/select.do";
    static constexpr const char* kPosterRequestPath = "/orvi/api/share/poster";
    static constexpr const char* kPosterPath = "/files/poster.png";
    // Sign-ups answer `errorcode` with `message` and keep nothing; 0 accepts them again.
    void refuseSignUps(int64_t errorcode, std::string message);
    // The chapters of a series course, in the service's keys, in order.
    void setCourseChapters(int64_t courseId, std::vector<platform::Json> chapters);
    // The sign-ups accepted so far: {"user_id", "course_id", "course_code"} each.
    std::vector<platform::Json> signUps() const;
    struct HomeCourses;
    // ---- end home and courses ---------------------------------------------------------------------
    // ---- Profile --------------------------------------------------------------------------------
    // "orvi/api/user/openwindow.do" keeps the body's "window_flag" (0 or 1) in the caller's
    // "user_extends" (its introduction kept; a text that holds no object starts anew), so the next
    // sign-in carries it. "orvi/api/usercenterauth/changeauthtype.do" makes the caller's
    // certification an institution's with the body's "organization_name" (an empty or missing name
    // answers 3 "参数错误"), under review (state 1). "orvi/config/select.do" answers "type" "2"
    // with the area list, a bare JSON array of {"id", "parent_id", "name"} (provinces with parent
    // 0, their cities, the cities' counties); any other type answers 3 "参数错误". An unknown token
    // answers 4 "账号不存在".
    static constexpr const char* kOpenWindowPath = "/orvi/api/user/openwindow.do";
    static constexpr const char* kChangeAuthTypePath = "/orvi/api/usercenterauth/changeauthtype.do";
    static constexpr const char* kConfigSelectPath = "/orvi/config/select.do";
    static platform::Json defaultAreas();
    // The account's "user_extends" as the service keeps it ("" for an unknown user).
    std::string userExtends(const std::string& userId) const;
    // "orvi/api/usermember/member/selectByid.do" answers the caller's membership (found by
    // "user_token", 4 "账号不存在" when unknown) as {"errorcode": 0, "data": {"member_id",
    // "expire_time"}}, or 2 "不是会员" for an account without one. "orvi/api/user/update/info.do"
    // stores the body's field on the caller's account ("user_avatar_url", "user_nickname",
    // "user_sex_id", "user_area_id" or "user_extends", as texts; 3 "参数错误" without one) and
    // answers errorcode 0, or the scripted refusal (nothing stored). Thread-safe.
    static constexpr const char* kMemberPath = "/orvi/api/usermember/member/selectByid.do";
    static constexpr const char* kUpdateInfoPath = "/orvi/api/user/update/info.do";
    struct Membership {
        int64_t memberId = 0;
        int64_t expireTime = 0;
    };
    // The user's membership (nothing: no member).
    void setMembership(const std::string& userId, std::optional<Membership> membership);
    // Profile writes answer `errorcode` with `message` and store nothing (0 serves again).
    void refuseProfileWrites(int64_t errorcode, std::string message = "修改失败");
    // The account as the service keeps it now (nothing for an unknown user).
    std::optional<Account> accountWithId(const std::string& userId) const;
    struct ProfileStore;
    std::shared_ptr<ProfileStore> profileStore_;
    // ---- end profile ----------------------------------------------------------------------------
    // ---- Rooms: user functions and the class deletes -----------------------------------------
    // Each finds the caller by "user_token" (4 "账号不存在" when unknown).
    // "orvi/api/user/get/userfunction.do" answers the account's function list as it is set (a bare
    // JSON array, [] by default; any JSON value for a test). The deletes work on the caller's class
    // table (Class table, above) and need an integer id (3 "参数错误" otherwise):
    // "orvi/api/course/deletechapter.do" removes the class "course_chapter_id" when the caller
    // created, teaches or assists it (role "6", "1", "3"); "orvi/api/join/delete.do" removes the
    // caller's classes of "course_id" (leaving them); "orvi/api/course/delete.do" removes them when
    // the caller is no student or listener (role "2", "4", "5"; else 3 "无权操作"). No class of that
    // id answers 10 "课程不存在". "orvi/api/join/list.do" answers the caller's joined classes (those
    // of the caller's table it attends as a student or listener, role "2", "5" or "4"), oldest
    // first, as a bare JSON array (the class list above gives every class for "cnt" 0). A scripted answer
    // (code and message) replaces all five, and a delay holds every reply. Thread-safe.
    static constexpr const char* kUserFunctionPath = "/orvi/api/user/get/userfunction.do";
    static constexpr const char* kDeleteChapterPath = "/orvi/api/course/deletechapter.do";
    static constexpr const char* kDeleteJoinPath = "/orvi/api/join/delete.do";
    static constexpr const char* kDeleteCoursePath = "/orvi/api/course/delete.do";
    static constexpr const char* kJoinListPath = "/orvi/api/join/list.do";
    void setUserFunctions(const std::string& userId, platform::Json reply);
    // Every rooms path answers `errorcode` with `message` (0 serves again) after `delaySeconds`.
    void scriptRooms(int64_t errorcode, std::string message = "操作失败", double delaySeconds = 0);
    // Removes the user's classes that `match` accepts; how many went.
    size_t removeClasses(const std::string& userId, const std::function<bool(const platform::Json&)>& match);
    // The same on a class table the routes hold (they outlive no table).
    static size_t removeClassesIn(ClassTable& table, const std::string& userId,
                                  const std::function<bool(const platform::Json&)>& match);
    static std::vector<platform::Json> classesIn(ClassTable& table, const std::string& userId);
    // A record's text, or an integer's decimal text; "" for anything else or a missing key.
    static std::string textOrNumber(const platform::Json& record, const char* key);
    // The class of that alias as `userId` finds it: its own record, else any account's (without
    // that account's "role"); nothing when no class has the alias.
    static std::optional<platform::Json> classWithAlias(ClassTable& table, const std::string& userId,
                                                        const std::string& alias);
    // The "speaker_user_num" of the class whose chapter id is `chapterId` (a decimal text), or
    // nothing when no class has it.
    static std::optional<std::string> speakerOfChapter(ClassTable& table, const std::string& chapterId);
    struct RoomsScript;
    // ---- end rooms ------------------------------------------------------------------------------

    // ---- Settings: password change, minimum build, store lookup ---------------------------------
    // "orvi/api/user/update/password.do" finds the caller by "user_token" (4 "账号不存在"), wants a
    // "user_new_password" of 6–18 letters or digits (3 "参数错误") and, unless the account has no
    // password yet ("flag_password" "0"), its "user_password" (2 "原密码错误"); then it sets the
    // password and the flag "1" and answers errorcode 0. "orvi/update/version/compare.do" answers
    // {"errorcode": 0, "version_min_code": 0} or the scripted reply, or nothing until the server
    // stops. GET "/lookup?id=…" is the app store's lookup: {"results": [the entries of that id]},
    // none for an unknown id, or a scripted raw body. Thread-safe.
    static constexpr const char* kUpdatePasswordPath = "/orvi/api/user/update/password.do";
    static constexpr const char* kMinBuildPath = "/orvi/update/version/compare.do";
    static constexpr const char* kStoreLookupPath = "/lookup";
    void setMinBuildReply(platform::Json reply);
    void setMinBuildSilent(bool silent);
    // The store entries of an app id ({"version", "releaseNotes"} …).
    void setStoreEntries(const std::string& appId, platform::Json entries);
    // Every lookup answers this body as it stands (nothing: the entries again).
    void setStoreLookupBody(std::optional<std::string> body);
    // baseUrl() and "/lookup", the value of "app"."storeLookupUrl".
    std::string storeLookupUrl() const;
    struct SettingsScript;
    // ---- end settings ---------------------------------------------------------------------------

    // ---- Recordings: list, delete and rename --------------------------------------------------
    // "orvi/api/video/select.do" answers the recordings of "course_id" (the chapter id, text or
    // number) as a bare JSON array in the service's keys ("_id", "_name", "start_record",
    // "stop_record", "record_m3u8", "record_flv", "duration"), [] for a course without any, or a
    // scripted raw body. "orvi/api/video/delete.do" removes the recording "_id" (10 "录制不存在"
    // when none has it) and "orvi/api/video/name/update.do" sets the "_name" of the recording "id"
    // (the text as sent, empty too); both want a known "user_token" (4 "账号不存在") and, for a
    // recording of a class in the class table, the caller to be that class's speaker (its phone
    // number its "speaker_user_num"; else 2 "无权操作", nothing changed), and answer errorcode 0, or
    // the scripted refusal. Thread-safe.
    static constexpr const char* kVideoDeletePath = "/orvi/api/video/delete.do";
    static constexpr const char* kVideoRenamePath = "/orvi/api/video/name/update.do";
    void setRecordings(const std::string& courseId, std::vector<platform::Json> recordings);
    std::vector<platform::Json> recordings(const std::string& courseId) const;
    // Every list request answers this body as it stands (nothing: the recordings again).
    void setRecordingListBody(std::optional<std::string> body);
    // Deletes and renames answer `errorcode` with `message` and change nothing; 0 serves again.
    void refuseRecordingTools(int64_t errorcode, std::string message = "操作失败");
    struct RecordingsStore;
    // ---- end recordings -------------------------------------------------------------------------

    // ---- Search and the learning centre ------------------------------------------------------
    // Each finds the caller by "user_token" (4 "账号不存在" when unknown).
    // "orvi/api/course/select/courseandpage.do" answers {"errorcode": 0, "course": the class whose
    // "course_chapter_alias" is exactly "course_chapter_alias", the caller's own or any account's
    // (classWithAlias; null when none),
    // "home_pages": the home pages whose "home_page_name" holds that text (null when none)}.
    // "orvi/api/homepage/recommendpage.do" answers the hot pages (as set; every page by default),
    // at most "index" of them, as a bare JSON array. "orvi/api/homepage/pagesearch.do" answers the
    // caller's learning-centre pages as a bare JSON array; "orvi/api/homepage/delete/pagesearch.do"
    // takes the page "page_user_id" off that list (10 "主页不存在" when it is not on it).
    // A path may be scripted to answer a refusal (code and message) or a raw body. Thread-safe.
    static constexpr const char* kCourseAndPagePath = "/orvi/api/course/select/courseandpage.do";
    static constexpr const char* kHotPagesPath = "/orvi/api/homepage/recommendpage.do";
    static constexpr const char* kPageSearchPath = "/orvi/api/homepage/pagesearch.do";
    static constexpr const char* kDeletePageSearchPath = "/orvi/api/homepage/delete/pagesearch.do";
    // A home page of the service, in the service's keys; its "user_id" names it.
    void addHomePage(platform::Json page);
    // Puts the page on the user's learning-centre list (once).
    void followHomePage(const std::string& userId, const std::string& pageUserId);
    std::vector<std::string> followedHomePages(const std::string& userId) const;
    // The hot pages by their user ids, in rank order.
    void setHotHomePages(std::vector<std::string> pageUserIds);
    // The path answers `errorcode` with `message` (0 serves again).
    void refuseSearchPath(const std::string& path, int64_t errorcode, std::string message = "操作失败");
    // The path answers this body as it stands (nothing: served again).
    void setSearchPathBody(const std::string& path, std::optional<std::string> body);
    // The home pages added so far, in order.
    std::vector<platform::Json> homePages() const;
    struct SearchStore;
    // ---- end search -------------------------------------------------------------------------------

    // ---- Mobile pages -----------------------------------------------------------------------------
    // The account whose session token this is (nothing for "" or an unknown one), for the mobile
    // pages (MobilePages.h).
    std::optional<Account> accountWithToken(const std::string& token) const;
    // ---- end mobile pages -------------------------------------------------------------------------

    // ---- Balance --------------------------------------------------------------------------------
    // "orvi/api/user/select/money.do" finds the caller by "user_token" (4 "账号不存在" when unknown)
    // and answers {"errorcode": 0, "user_money": the account's balance}, the balance written with its
    // exact digits as a JSON number ("12.345" stays 12.345), or with the raw JSON value a test sets in
    // its place (a quoted text, null, an object; nothing leaves the key out), or the scripted
    // refusal. Balances are exact decimals with at most three decimals, never below 0. Thread-safe.
    static constexpr const char* kBalancePath = "/orvi/api/user/select/money.do";
    // Sets the balance (a decimal text such as "12.345"); false, nothing changed, for an unknown
    // user or a text that is not such a decimal.
    bool setBalance(const std::string& userId, const std::string& decimal);
    // Adds `delta` (a decimal text, negative to take coins) exactly; false, nothing changed, for an
    // unknown user, a bad text or a balance that would go below 0.
    bool addToBalance(const std::string& userId, const std::string& delta);
    // The balance as an exact decimal text ("" for an unknown user).
    std::string balance(const std::string& userId) const;
    // The "user_money" value the reply carries in place of the balance, as raw JSON text ("\"12\"",
    // "null", "{}"), "" to leave the key out; nothing serves the balance again.
    void setBalanceReplyValue(const std::string& userId, std::optional<std::string> rawJson);
    // Balance requests answer `errorcode` with `message` (0 serves again).
    void refuseBalance(int64_t errorcode, std::string message = "操作失败");
    // Exact decimal arithmetic of balances in thousandths of a coin ("12.345" ↔ 12345).
    static std::optional<int64_t> coinThousandths(const std::string& decimal);
    static std::string coinText(int64_t thousandths);
    struct BalanceStore;
    // ---- end balance ------------------------------------------------------------------------------

    // ---- Payments -------------------------------------------------------------------------------
    // "orvi/api/order/pay/record.do": the caller's ledger (found by "user_token"; 4 "账号不存在"
    // when unknown), newest first, "pageSize" rows of page "page" (decimal texts; numbers are taken
    // too; anything else, or a value below 1, answers 3 "参数错误") → {"errorcode": 0, "data": [...]},
    // each row {order_subject, order_type_id, order_pay_time (ms), order_total_fee (exact number)}.
    // "orvi/api/order/create.do": a top-up order (order_type_id 1) whose "order_total_fee" equals
    // one pack's amount exactly (12.6, 68.6, 208.6, 488.6, 1048.6, 1818.6; a number or a numeric
    // text) → {"errorcode": 0, "order_no": a new number}; other types and amounts → 3 "参数错误".
    // "orvi/api/order/select/info.do": the order by "order_no" (5 "订单不存在" when unknown or not
    // the caller's) with order_status_id 1, or 10 once paid. An order is paid by markOrderPaid, or
    // when asked about `autoPaySeconds` after its creation; paying adds its coins to the balance
    // (exactly) and a ledger row "充值<yuan>元". Thread-safe.
    static constexpr const char* kPayRecordPath = "/orvi/api/order/pay/record.do";
    static constexpr const char* kOrderCreatePath = "/orvi/api/order/create.do";
    static constexpr const char* kOrderInfoPath = "/orvi/api/order/select/info.do";
    struct LedgerRow {
        std::string subject;
        int64_t typeId = 1;
        int64_t payTimeMs = 0;
        std::string fee;  // exact decimal text
    };
    // Appends rows to the user's ledger (the last added is the newest).
    void addLedgerRows(const std::string& userId, const std::vector<LedgerRow>& rows);
    size_t ledgerSize(const std::string& userId) const;
    // Ledger requests answer `errorcode` (0 serves again), or this raw body (nothing: served again).
    void refusePayRecord(int64_t errorcode, std::string message = "操作失败");
    void setPayRecordBody(std::optional<std::string> body);
    // Order creation answers `errorcode`, or this raw body (nothing: served again).
    void refuseOrderCreate(int64_t errorcode, std::string message = "操作失败");
    void setOrderCreateBody(std::optional<std::string> body);
    // Marks the order paid (once); false for an unknown order or one already paid.
    bool markOrderPaid(const std::string& orderNo);
    // The order numbers created, oldest first.
    std::vector<std::string> orderNumbers() const;
    // Orders count as paid when asked about this long after creation (nothing: never by itself).
    void setAutoPaySeconds(std::optional<double> seconds);
    // Course orders: "orvi/api/order/create.do" with order_type_id 3 (a number or "3") for a
    // course whose price is set here, its "order_business_id" the course id as a decimal text and
    // its "order_total_fee" the price exactly (hundredths / 100; 19.9 for 1990) → a new order;
    // another amount or a free course of the catalogue → 3 "参数错误", a course neither priced
    // nor listed 10 "课程不存在". "orvi/api/order/pay.do" pays the caller's
    // course order "order_no" with "order_pay_type_id" 3 from the balance, exactly, and answers
    // errorcode 0 (a ledger row "购买课程《subject》", type 3); a balance below the price answers 2
    // "余额不足", an order already paid 5 "订单已支付", an unknown order or one of another user 5
    // "订单不存在", anything else 3 "参数错误"; or the scripted refusal or raw body. A course is sold
    // once per account: once paid, another order of it (create) or the payment of a second order
    // made before (pay) answers 7 "您已购买过该课程" and charges nothing.
    static constexpr const char* kOrderPayPath = "/orvi/api/order/pay.do";
    void setCoursePrice(int64_t courseId, int32_t hundredths);
    // Whether the account bought the course, as a paid order leaves it (false: it may buy it again).
    void setCourseBought(const std::string& userId, int64_t courseId, bool bought);
    // Pay requests answer `errorcode` with `message` (0 serves again), or this raw body (nothing:
    // served again); neither pays.
    void refuseOrderPay(int64_t errorcode, std::string message = "操作失败");
    void setOrderPayBody(std::optional<std::string> body);
    // Whether the order has been paid (false for an unknown one).
    bool orderPaid(const std::string& orderNo) const;
    struct PaymentsStore;
    // ---- end payments -----------------------------------------------------------------------------

    // ---- Course catalogue -------------------------------------------------------------------------
    // The courses the service lists and sells, and what each user holds of them, kept in one place
    // that the role look-up, the chapter list, the room logins, the sign-up, the course purchase, the
    // home pages' course counts and the mobile pages (MobilePages.h) all read. A course is held by
    // its owner (the teacher of its home page: relation 1 in its lessons, "role" "1" in its chapter
    // rows), by the users it is given to (grantCourse), by those signed up for it (a free course,
    // "api/homepage/study/center.do") and by those who bought it (a paid course's order paid,
    // "api/order/pay.do"); every holder but the owner is a student of its lessons (relation 2,
    // "role" "2"). The role look-up answers a relation set with setRelation first, else the
    // catalogue's: a lesson of a course the caller holds nothing of answers relation 0 with
    // errorcode 0, as for a stranger. A paid course's lessons let its buyers in where a paid lesson
    // asks for a purchase. The chapter list ("api/course/chaptercourselist.do") answers a course's
    // lessons, the caller's "role" in each ("0" for a stranger), unless setCourseChapters scripted
    // the rows. The sign-up refuses, granting nothing: no session 4 "账号不存在", a course id that is
    // no decimal text 3 "参数错误", a course the catalogue does not list 10 "课程不存在", a paid course
    // the caller has not bought -100 "课程未购买"; a course held already is signed up for again
    // without a change. Until a course is added, a sign-up takes any course id and grants nothing
    // (as the app's screens' tests script). Home pages, in every reply that lists them, carry
    // "count_course": the number of courses their user owns, once the catalogue lists any.
    struct Lesson {
        int64_t chapterId = 0;        // course_chapter_id; its room's alias is `alias`
        std::string alias;            // course_chapter_alias
        std::string title;            // course_chapter_title
        int64_t encryption = 0;       // course_chapter_encryption: 0 open, 1 password, 4 paid lesson
        std::string password;         // the class password (encryption 1)
        int32_t priceHundredths = 0;  // a paid lesson's own price (encryption 4)
        int64_t start = 0, end = 0;   // seconds since the epoch
    };
    struct Course {
        int64_t id = 0;               // course_id
        std::string code;             // course_code
        std::string title;            // course_title
        std::string ownerId;          // the user id of the teacher whose home page lists it
        std::string teacherName;      // speaker_user_name
        std::string teacherPhone;     // speaker_user_num
        int32_t priceHundredths = 0;  // 0: free, signed up for; else sold at this price
        bool series = false;          // course_is_series
        std::vector<Lesson> lessons;
    };
    enum class Holding { Nothing, Owner, Given, SignedUp, Bought };
    // Adds the course, a room of each lesson (addRoom) and, for a paid course, its price.
    void addCourse(const Course& course);
    // The courses, in the order added.
    std::vector<Course> courses() const;
    // How the user holds the course (Nothing for "" or an unknown course).
    Holding holding(const std::string& userId, int64_t courseId) const;
    // Gives the user the course, as a gift of the service (it holds it as a student).
    void grantCourse(const std::string& userId, int64_t courseId);
    // ---- end course catalogue ---------------------------------------------------------------------

private:
    struct Table {
        std::mutex mu;
        std::vector<Account> accounts;
        std::vector<Room> rooms;
        std::map<std::pair<std::string, int64_t>, int64_t> relations;  // (user id, chapter id) → relation
        std::set<std::pair<std::string, int64_t>> bought;              // (user id, chapter id)
        RoleVouched vouched;
        std::vector<Course> courses;                                  // the catalogue
        std::map<std::pair<std::string, int64_t>, Holding> holdings;  // (user id, course id), not owners
    };
    // The catalogue's answers, with the table's lock held.
    static const Course* courseIn(const Table& table, int64_t courseId);
    static const Course* courseOfChapter(const Table& table, int64_t chapterId);
    static Holding holdingIn(const Table& table, const std::string& userId, int64_t courseId);
    // The relation the catalogue gives the user in the chapter: 1 owner, 2 holder, else 0.
    static int64_t catalogueRelation(const Table& table, const std::string& userId, int64_t chapterId);
    // Whether the user may enter the chapter where a paid lesson asks for a purchase.
    static bool chapterBought(const Table& table, const std::string& userId, int64_t chapterId);
    // "count_course" of each page from the catalogue (pages as they are while it lists nothing).
    static void countCourses(const Table& table, std::vector<platform::Json>& pages);

    void serveUploads();
    void serveRoomTable();
    void serveEvaluations();
    void serveClassTable();
    void serveAccounts();
    void serveHomeCourses();
    void serveProfile();
    void serveSettings();
    void serveRooms();
    void serveRecordings();
    void serveSearch();
    void serveBalance();
    void servePayments();
    void servePages();

    HttpServer server_;
    Account account_;
    std::shared_ptr<Table> table_ = std::make_shared<Table>();
    struct EvaluationScript {
        std::mutex mu;
        EvaluationAnswer answer;
    };
    std::shared_ptr<EvaluationScript> evaluationScript_ = std::make_shared<EvaluationScript>();

    CourseProperties courseProperties_;
    Certifications certifications_;
    std::shared_ptr<ClassTable> classTable_;
    std::shared_ptr<SmsCodes> smsCodes_;
    std::shared_ptr<HomeCourses> homeCourses_;
    std::shared_ptr<SettingsScript> settingsScript_;
    std::shared_ptr<RoomsScript> roomsScript_;
    std::shared_ptr<RecordingsStore> recordings_;
    std::shared_ptr<SearchStore> search_;
    std::shared_ptr<BalanceStore> balance_;
    std::shared_ptr<PaymentsStore> payments_;
};

}  // namespace orvi::loopback
