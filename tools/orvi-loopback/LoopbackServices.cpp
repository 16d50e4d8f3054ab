#include "tools/orvi-loopback/LoopbackServices.h"

#include "testing/MediaClips.h"
#include "testing/loopback/SignalRooms.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace orvi::loopback {

// <!-- demo room -->
namespace {

// The demo class of the service API: chapter "demo-room" (id 2048, open), with a teacher, an
// assistant, three students and a listener, who sign in with their phone and "pw-" + their user id.
// A larger class has `students` students: further students 4 … `students`, each with user id 20100
// + k, phone "13900001" and k in three digits, and nickname "Student k" (as orvi-demo's
// furtherStudent names them).
void addDemoRoom(ApiService& api, int students) {
    ApiService::Room room;
    room.alias = "demo-room";
    room.chapterId = 2048;
    room.title = "Demo class";
    api.addRoom(room);
    const struct {
        const char* phone;
        const char* userId;
        const char* nickname;
        int64_t relation;
    } members[] = {{"13900000001", "20001", "Teacher", 1},   {"13900000002", "20002", "Student A", 2},
                   {"13900000003", "20003", "Student B", 2}, {"13900000004", "20004", "Listener", 4},
                   {"13900000005", "20005", "Assistant", 3}, {"13900000006", "20006", "Student C", 2}};
    const auto add = [&](const std::string& phone, const std::string& userId, const std::string& nickname,
                         int64_t relation) {
        ApiService::Account account;
        account.phone = phone;
        account.password = "pw-" + userId;
        account.token = "tok-" + userId;
        account.userId = userId;
        account.nickname = nickname;
        api.addAccount(account);
        api.setRelation(userId, "demo-room", relation);
    };
    for (const auto& m : members) add(m.phone, m.userId, m.nickname, m.relation);
    for (int k = 4; k <= students; ++k) {
        char phone[24];
        std::snprintf(phone, sizeof phone, "13900001%03d", k);
        add(phone, std::to_string(20100 + k), "Student " + std::to_string(k), 2);
    }
}

}  // namespace
// <!-- end demo room -->

// <!-- demo classes -->
namespace {

// The class table of the demo teacher (20001): the demo room itself, a class with a password and
// a paid class with two assistants.
void addDemoClasses(ApiService& api) {
    const int64_t start = 1798761600;  // 2027-01-01 08:00 in Beijing
    api.addClass("20001", {{"course_chapter_id", 2048},
                           {"course_chapter_alias", "demo-room"},
                           {"course_id", 2048},
                           {"course_chapter_title", "Demo class"},
                           {"course_title", "Demo class"},
                           {"course_chapter_start_time", start},
                           {"course_chapter_end_time", start + 5400},
                           {"course_join_end_time", start},
                           {"course_chapter_encryption", 0},
                           {"speaker_user_num", "13900000001"},
                           {"speaker_user_name", "Teacher"},
                           {"assistant_users", {"13900000005"}},
                           {"auto_upstage", "2"}});
    api.addClass("20001", {{"course_chapter_title", "Password class"},
                           {"course_chapter_start_time", start + 86400},
                           {"course_chapter_end_time", 0},
                           {"course_join_end_time", start + 86400},
                           {"course_chapter_encryption", 1},
                           {"course_chapter_pwd", "abc123"},
                           {"speaker_user_num", "13900000001"},
                           {"speaker_user_name", "Teacher"},
                           {"assistant_users", platform::Json::array()},
                           {"auto_upstage", "1"}});
    api.addClass("20001", {{"course_chapter_title", "Paid class"},
                           {"course_chapter_start_time", start + 2 * 86400},
                           {"course_chapter_end_time", start + 2 * 86400 + 3600},
                           {"course_join_end_time", start + 2 * 86400},
                           {"course_chapter_encryption", 4},
                           {"course_now_price", 1230},
                           {"course_original_price", 1230},
                           {"speaker_user_num", "13900000001"},
                           {"speaker_user_name", "Teacher"},
                           {"assistant_users", {"13900000005", "13900000002"}},
                           {"auto_upstage", "2"}});
}

}  // namespace
// <!-- end demo classes -->

// <!-- demo URL room -->
namespace {

// The demo class entered by app URL: "demo-url-room" (chapter 4096; the app URL names it by its
// id, which is also its alias). A URL's role 2 logs in as room type 3 (room_role_encryption), with
// the URL's login id and no account.
void addDemoUrlRoom(ApiService& api) {
    ApiService::Room room;
    room.alias = "4096";
    room.chapterId = 4096;
    room.title = "demo-url-room";
    room.encryption = 3;
    room.roleEncryption =
        platform::Json::array({{{"room_encryption_role_id", 2}, {"room_encryption_value", 3}}});
    // The one URL token the room knows grants the teacher's role (D3); a URL's role alone does not.
    room.urlTokens = {{"tok-url-teacher", 1}};
    api.addRoom(room);
}

}  // namespace
// <!-- end demo URL room -->

// <!-- demo accounts and WeChat -->
namespace {

// The app id, app secret and SMS code the loopback's WeChat and account services expect
// (tools/orvi-app/run-walk.sh writes the same id and secret into the app's settings).
constexpr const char* kDemoWeChatAppId = "wxorviwalk";
constexpr const char* kDemoWeChatSecret = "walk-wechat-secret";
constexpr const char* kDemoSmsCode = "246810";

// Every SMS code request issues the fixed code; WeChat's OAuth API knows the code "wx-known" (the
// WeChat user of the demo account 13900000009, which signs in by union id) and "wx-new" (a WeChat
// user the service does not know yet). Its CA joins the API's trust bundle.
void startDemoWeChat(LoopbackServices& services) {
    ApiService& api = *services.api;
    api.setFixedSmsCode(kDemoSmsCode);
    ApiService::Account account;
    account.phone = "13900000009";
    account.password = "pw-20009";
    account.userId = "20009";
    account.token = "tok-demo-20009";
    account.nickname = "WeChatDemo";
    account.unionId = "wx-union-demo";
    api.addAccount(account);
    services.wechat = std::make_unique<WeChatOAuth>(kDemoWeChatAppId, kDemoWeChatSecret);
    services.wechat->addCode("wx-known", {"WeChatDemo", "wx-union-demo"});
    services.wechat->addCode("wx-new", {"微信新朋友", "wx-union-new"});
    services.wechat->trustFrom(api.server().caBundlePath());
}

}  // namespace
// <!-- end demo accounts and WeChat -->
void addDemoHomeTab(ApiService& api);                        // "demo home tab", at the end
void addDemoRecordings(ApiService& api);                     // "demo recordings", at the end
void addDemoRoomRoles(SignalRooms& rooms, ApiService& api);  // "demo room roles", at the end
void addDemoSearch(ApiService& api);                         // "demo search and learning centre", at the end
void addDemoMine(ApiService& api);                           // "demo mine tab", at the end
void addDemoPayments(ApiService& api);                       // "demo payments", at the end
void addDemoCalendar(ApiService& api);                       // "demo calendar list", at the end
void addDemoCoursePurchase(ApiService& api);                 // "demo course purchase", at the end
void addDemoMobilePages(LoopbackServices& services);         // "demo mobile pages", at the end
// <!-- demo certifications -->
namespace {

// Student A (20002) holds an approved certification as a person, which the details page shows
// and offers to upgrade to an institution.
void addDemoCertifications(ApiService& api) {
    api.certifications().setRecord("20002", {{"authId", 1},
                                             {"userId", "20002"},
                                             {"organizationName", ""},
                                             {"contactName", "张三"},
                                             {"categoryId", 3},
                                             {"categoryName", "兴趣爱好"},
                                             {"area", "北京市北京市东城区"},
                                             {"email", "zhang@orvi.cn"},
                                             {"contactPhoneNum", "13912345678"},
                                             {"authType", 1},
                                             {"authStateId", "2"}});
    api.certifications().setState("20002", 2);
}

}  // namespace
// <!-- end demo certifications -->

// <!-- settings: the app store -->
namespace {

// The app store's record of the demo app id "1234567890" (tools/orvi-app/run-walk.sh points the
// app's "storeLookupUrl" and "storeAppId" at it): the installed version, so no prompt is due.
void addDemoStore(ApiService& api) {
    api.setStoreEntries(
        "1234567890",
        platform::Json::array({{{"version", "1.0.0"}, {"releaseNotes", "修复了已知问题\n优化了课堂体验"}}}));
}

}  // namespace
// <!-- end settings: the app store -->

std::unique_ptr<LoopbackServices> startServices(int students) {
    auto services = std::make_unique<LoopbackServices>();
    services->signal = std::make_unique<SignalService>(SignalService::Options{.candidates = 2});
    services->api = std::make_unique<ApiService>();
    addDemoRoom(*services->api, students);
    addDemoClasses(*services->api);
    addDemoUrlRoom(*services->api);
    startDemoWeChat(*services);
    addDemoCertifications(*services->api);
    addDemoStore(*services->api);
    addDemoHomeTab(*services->api);
    addDemoRecordings(*services->api);
    addDemoRoomRoles(services->signal->rooms(), *services->api);
    addDemoSearch(*services->api);
    addDemoMine(*services->api);
    addDemoPayments(*services->api);
    addDemoCalendar(*services->api);
    addDemoCoursePurchase(*services->api);
    addDemoMobilePages(*services);
    services->media = startMediaService({.servers = 2});
    services->log = startLogCollector();
    return services;
}

void printPorts(const LoopbackServices& services, std::ostream& out) {
    auto& signal = *services.signal;
    auto& media = *services.media;
    out << "http=" << signal.httpPort() << '\n';
    out << "https=" << services.api->server().port() << '\n';
    out << "tcp=" << signal.tcpPort() << '\n';
    out << "kcp=" << signal.kcpPort() << '\n';
    out << "group=" << signal.group().port() << '\n';
    out << "media=" << media.port() << '\n';
    out << "media_lookup=" << media.lookup().port() << '\n';
    out << "log=" << services.log->port() << '\n';
    out << "group_url=" << signal.groupUrl() << '\n';
    out << "signal_hosts=";
    for (std::size_t i = 0; i < signal.count(); ++i) out << (i ? "," : "") << signal.address(i);
    out << '\n';
    out << "media_hosts=";
    for (std::size_t i = 0; i < media.serverCount(); ++i) out << (i ? "," : "") << media.address(i);
    out << (media.servesIpv6() ? ",::1" : "") << '\n';
    out << "api_url=" << services.api->baseUrl() << '\n';
    out << "media_lookup_url=" << media.lookupUrl() << '\n';
    out << "log_url=" << services.log->url() << '\n';
    out << "ca_bundle=" << services.api->server().caBundlePath() << '\n';
    out << "wechat_oauth_url=" << services.wechat->url() << '\n';
    out << "mobile_page_host=" << services.pages->host() << '\n';
    out << "settings=" << writeMemberSettings(services) << '\n';
    out << "ready" << std::endl;
}

}  // namespace orvi::loopback

namespace orvi::loopback {

void printRelayed(const LoopbackServices& services, std::ostream& out) {
    out << "relayed_rtp=";
    bool first = true;
    for (const auto& [payloadType, count] : services.media->relayedRtpByPayloadType()) {
        out << (first ? "" : ",") << payloadType << ':' << count;
        first = false;
    }
    out << std::endl;
}

void printEvaluations(const LoopbackServices& services, std::ostream& out) {
    out << "evaluations=" << platform::Json(services.api->evaluations()).dump() << std::endl;
}

void printCollected(const LoopbackServices& services, std::ostream& out) {
    std::map<std::string, std::string> types;  // user id → its record types, comma-separated
    for (const auto& record : services.log->records()) {
        if (!record.is_object()) continue;
        const auto id = record.find("user_id");
        const std::string user = id == record.end() ? ""
                                 : id->is_string()  ? id->get<std::string>()
                                                    : id->dump();
        const auto type = record.find("type");
        if (type == record.end() || !type->is_number_integer()) continue;
        auto& list = types[user];
        list += (list.empty() ? "" : ",") + std::to_string(type->get<int64_t>());
    }
    out << "collected_log=";
    bool first = true;
    for (const auto& [user, list] : types) {
        out << (first ? "" : ";") << user << ':' << list;
        first = false;
    }
    out << std::endl;
}

}  // namespace orvi::loopback

namespace orvi::loopback {

bool runCommand(LoopbackServices& services, const std::string& line, std::ostream& out, std::ostream& err) {
    std::istringstream words(line);
    std::string command, extra;
    words >> command;
    if (command.empty()) return true;
    auto& signal = *services.signal;
    if (command == "hold-rpc") {
        // The service freezes on the next RPC of that type for that long, then takes it.
        long type = 0;
        double seconds = 0;
        if (!(words >> type >> seconds) || words >> extra || seconds < 0 || seconds > 600) {
            err << "orvi-loopback: hold-rpc: give an RPC type and 0–600 seconds" << std::endl;
            return false;
        }
        signal.holdRpc(type, seconds);
        out << "rpc=held" << std::endl;
        return true;
    }
    std::size_t first = 0, last = signal.count();
    if (std::string index; words >> index) {
        std::size_t used = 0;
        unsigned long n = 0;
        try {
            n = std::stoul(index, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != index.size() || n >= signal.count() || words >> extra) {
            err << "orvi-loopback: " << command << ": no signalling candidate \"" << index << "\" (0–"
                << signal.count() - 1 << ")" << std::endl;
            return false;
        }
        first = n;
        last = n + 1;
    }
    if (command == "kill-signal") {
        // Every candidate falls silent first: a client dropped by one must not find another still
        // handing out sessions while the rest are being killed.
        for (std::size_t i = first; i < last; ++i) {
            if (auto* server = signal.signal(i)) server->setSilent(true);
        }
        for (std::size_t i = first; i < last; ++i) signal.killSignal(i);
        out << "signal=down" << std::endl;
        return true;
    }
    if (command == "restart-signal") {
        // A candidate that still runs keeps its socket side (its ports are taken).
        for (std::size_t i = first; i < last; ++i) {
            if (signal.signal(i) != nullptr) continue;
            try {
                signal.restartSignal(i);
            } catch (const std::exception& e) {
                err << "orvi-loopback: restart-signal: candidate " << i << ": " << e.what() << std::endl;
                return false;
            }
        }
        out << "signal=up" << std::endl;
        return true;
    }
    err << "orvi-loopback: unknown command \"" << command
        << "\" (kill-signal [N], restart-signal [N], hold-rpc TYPE SECONDS)" << std::endl;
    return false;
}

}  // namespace orvi::loopback

// <!-- demo home tab -->
namespace orvi::loopback {

// The demo teacher's home tab beside the classes above: a class in progress (started an hour ago,
// ends in a year), an ended class, a lesson of a series course, a class the teacher joined as a
// student, and one the teacher speaks but another created; the teacher's functions [1, 3] (paid
// classes). The sub-account 13900000010 (user 20010, "pw-20010") has no classes and no create
// button.
void addDemoHomeTab(ApiService& api) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const struct {
        const char* title;
        int64_t start, end;
        const char* role;
        int64_t series;
        const char* creator;
    } classes[] = {
        {"Class in progress", now - 3600, now + 365 * 86400, "1", 0, "13900000001"},
        {"Ended class", 1704067200, 1704070800, "1", 0, "13900000001"},
        {"Series lesson", 1798761600 + 5 * 86400, 1798761600 + 5 * 86400 + 3600, "6", 1, "13900000001"},
        {"Joined class", 1798761600 + 6 * 86400, 1798761600 + 6 * 86400 + 3600, "2", 0, "13900000002"},
        {"Guest speaker class", 1798761600 + 7 * 86400, 0, "1", 0, "13900000005"},
    };
    for (const auto& c : classes)
        api.addClass("20001", {{"course_chapter_title", c.title},
                               {"course_title", c.title},
                               {"course_chapter_start_time", c.start},
                               {"course_chapter_end_time", c.end},
                               {"course_join_end_time", c.start},
                               {"course_chapter_encryption", 0},
                               {"course_is_series", c.series},
                               {"speaker_user_num", "13900000001"},
                               {"speaker_user_name", "Teacher"},
                               {"course_create_user_num", c.creator},
                               {"role", c.role},
                               {"assistant_users", platform::Json::array()},
                               {"auto_upstage", "2"}});
    api.setUserFunctions("20001", platform::Json::array({1, 3}));
    ApiService::Account sub;
    sub.phone = "13900000010";
    sub.password = "pw-20010";
    sub.token = "tok-20010";
    sub.userId = "20010";
    sub.nickname = "Sub-account";
    sub.numType = "0";
    api.addAccount(sub);
}

}  // namespace orvi::loopback
// <!-- end demo home tab -->

// <!-- demo recordings -->
namespace orvi::loopback {

// The demo recordings' clip: 20 seconds of HLS made with the ffmpeg tool (about 1.5 CPU-s). The
// first program of a build tree makes it into a folder beside itself; later ones (every walk and
// demo starts one) read that folder. A clip made at the same moment by another program is not
// renamed over it; where the folder cannot be written, each program makes its own. Empty when the
// tool is missing or made nothing (a line says why).
static std::filesystem::path demoRecordingClip() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    const fs::path kept = ec ? fs::path() : exe.parent_path() / "demo-recording";
    if (!kept.empty() && fs::exists(kept / "index.m3u8", ec)) return kept;
    if (orvi::test::runCommand("command -v ffmpeg").empty()) {
        std::cerr << "demo recordings: no ffmpeg tool, the recordings list without a picture\n";
        return {};
    }
    const std::string own = "orvi-loopback-rec-" + std::to_string(::getpid());
    fs::path dir =
        kept.empty() ? fs::temp_directory_path() / own : kept.parent_path() / (".demo-recording-" + own);
    const auto make = [](const fs::path& at) {
        return orvi::test::makeClip(at / "index.m3u8", {.seconds = 20, .size = "320x180"},
                                    "-f hls -hls_time 2 -hls_playlist_type vod -hls_segment_filename '" +
                                        (at / "seg%d.ts").string() + "' ");
    };
    if (!kept.empty() && !make(dir)) {
        fs::remove_all(dir, ec);
        dir = fs::temp_directory_path() / own;  // the folder beside the program cannot be written
    }
    if (!fs::exists(dir / "index.m3u8", ec) && !make(dir)) {
        std::cerr << "demo recordings: the ffmpeg tool made no clip, the recordings list without a picture\n";
        fs::remove_all(dir, ec);
        return {};
    }
    if (!kept.empty() && dir.parent_path() == kept.parent_path()) {
        fs::rename(dir, kept, ec);  // fails when another program kept its clip first: that one is read
        if (!ec) return kept;
    }
    return dir;
}

// Three recordings of the demo class (chapter 2048), the second titled "Opening lesson"; the
// first and the third play the 20-second HLS clip above, served under /files/rec/ (without the
// ffmpeg tool they still list, without a picture).
// The demo class names the teacher as its creator, so the teacher may rename and delete them.
void addDemoRecordings(ApiService& api) {
    const int64_t start = 1798761600;  // 2027-01-01 08:00 in Beijing
    std::string playlist;
    const std::filesystem::path dir = demoRecordingClip();
    if (!dir.empty()) {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const auto name = entry.path().filename().string();
            const bool list = entry.path().extension() == ".m3u8";
            api.server().serveFile("/files/rec/" + name, orvi::test::readFileBytes(entry.path()),
                                   list ? "application/vnd.apple.mpegurl" : "video/mp2t");
        }
        playlist = api.server().url("/files/rec/index.m3u8");
        if (dir.filename() != "demo-recording") std::filesystem::remove_all(dir);
    }
    std::vector<platform::Json> recordings;
    for (int i = 0; i < 3; ++i) {
        platform::Json r = {{"_id", "rec-" + std::to_string(i + 1)},
                            {"start_record", start - (3 - i) * 86400},
                            {"stop_record", start - (3 - i) * 86400 + 20},
                            {"duration", 20},
                            {"record_flv", ""}};
        if (!playlist.empty() && i != 1) r["record_m3u8"] = playlist;
        if (i == 1) r["_name"] = "Opening lesson";
        recordings.push_back(std::move(r));
    }
    api.setRecordings("2048", std::move(recordings));
    // The demo class again, now with its creator, and at the top of the teacher's list.
    platform::Json demoClass;
    api.removeClasses("20001", [&](const platform::Json& c) {
        auto it = c.find("course_chapter_id");
        if (it == c.end() || !it->is_number_integer() || it->get<int64_t>() != 2048) return false;
        demoClass = c;
        return true;
    });
    if (demoClass.is_object()) {
        demoClass["course_create_user_num"] = "13900000001";
        api.addClass("20001", std::move(demoClass));
    }
}

}  // namespace orvi::loopback
// <!-- end demo recordings -->

// <!-- demo room roles -->
namespace orvi::loopback {

// D3: the signalling service assigns roles in every room, as the product's service does. The demo
// class's members get the roles its record vouches for (the room is the chapter id the room login
// answers with): the teacher and the assistant. In the other rooms a member gets the role the
// service API vouched for it (a teacher's or assistant's relation from the role look-up, the role
// an app URL's token grants); every other member who declares a commanding role is a student.
void addDemoRoomRoles(SignalRooms& rooms, ApiService& api) {
    rooms.setRoomRoles("2048", {{"20001", 1}, {"20005", 3}});
    rooms.assignRolesInEveryRoom(true);
    api.onRoleVouched([&rooms](const std::string& roomId, const std::string& userId, int role) {
        rooms.vouchRole(roomId, userId, role);
    });
}

}  // namespace orvi::loopback
// <!-- end demo room roles -->

// <!-- demo search and learning centre -->
namespace orvi::loopback {

// Two home pages whose names hold the demo class's ID, so a search for "demo-room" finds the
// class (for its teacher) and both pages: the demo teacher's (20001) and an institution's. Both
// are hot and on the learning-centre lists of students A (20002) and B (20003) and of the teacher.
// Their course counts are the catalogue's (the courses each page lists).
void addDemoSearch(ApiService& api) {
    api.addHomePage({{"user_id", "20001"},
                     {"home_page_name", "Teacher · demo-room"},
                     {"user_info", "The demo teacher's classes"},
                     {"auth_type", "个人认证"},
                     {"count_user", "128"},
                     {"type", "1"}});
    api.addHomePage({{"user_id", "30001"},
                     {"home_page_name", "Orvi 学院 · demo-room"},
                     {"user_info", "An institution of the demo"},
                     {"auth_type", "机构认证"},
                     {"count_user", "2048"},
                     {"type", "2"}});
    for (const char* user : {"20001", "20002", "20003"}) {
        api.followHomePage(user, "20001");
        api.followHomePage(user, "30001");
    }
}

}  // namespace orvi::loopback
// <!-- end demo search and learning centre -->

// <!-- demo mine tab -->
namespace orvi::loopback {

// Student C (20006), a main account: 12.345 coins, an approved certification as a person and a
// membership, so the mine tab shows every row, "12.34币", the VIP badge and the upgrade button.
void addDemoMine(ApiService& api) {
    api.setBalance("20006", "12.345");
    api.certifications().setRecord("20006", {{"authId", 6},
                                             {"userId", "20006"},
                                             {"organizationName", ""},
                                             {"contactName", "李四"},
                                             {"categoryId", 3},
                                             {"categoryName", "兴趣爱好"},
                                             {"area", "北京市北京市东城区"},
                                             {"email", "li@orvi.cn"},
                                             {"contactPhoneNum", "13912345670"},
                                             {"authType", 1},
                                             {"authStateId", "2"}});
    api.certifications().setState("20006", 2);
    api.setMembership("20006", ApiService::Membership{6, 1893456000});
}

}  // namespace orvi::loopback
// <!-- end demo mine tab -->
// <!-- demo payments -->
namespace orvi::loopback {

// Student B (20003) has 100 coins and a ledger of 45 rows: top-ups and course purchases, one a
// day, newest first. Top-up orders count as paid 2 s after their creation, as the store's payment
// reaches the service.
void addDemoPayments(ApiService& api) {
    api.setBalance("20003", "100");
    std::vector<ApiService::LedgerRow> rows;
    const int64_t start = 1767225600000;  // 2026-01-01 00:00 UTC
    for (int i = 0; i < 45; ++i) {
        const bool topUp = i % 3 != 1;
        rows.push_back({topUp ? "充值18元" : "购买课程《演示课堂》", topUp ? 1 : 3,
                        start + int64_t(i) * 86400000 + 9 * 3600000, topUp ? "12.6" : "9.9"});
    }
    api.addLedgerRows("20003", rows);
    api.setAutoPaySeconds(2.0);
}

}  // namespace orvi::loopback
// <!-- end demo payments -->

// <!-- demo calendar list -->
namespace orvi::loopback {

// Student B (20003) has classes spread over the current week for the calendar list: one that
// ended yesterday, one in progress, one still to come today, one tomorrow and one without end,
// and three classes joined as a student (two of them in the same week). Nobody else's lists
// change, so the other walks see what they saw.
void addDemoCalendar(ApiService& api) {
    const std::time_t clock = std::time(nullptr);
    const int64_t now = static_cast<int64_t>(clock);
    const int64_t day = 86400;
    // Today's classes stay within today (local time) whatever the hour: near midnight "in half an
    // hour" is tomorrow, and ten minutes ago yesterday.
    std::tm local{};
    localtime_r(&clock, &local);
    const int64_t todayStart = now - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    const int64_t running = std::max(todayStart, now - 600);
    const int64_t later = std::max(now + 1, std::min(now + 1800, todayStart + day - 60));
    const int64_t joined = std::max(now + 1, std::min(now + 3600, todayStart + day - 30));
    const struct {
        const char* title;
        int64_t start, end;
        const char* role;
    } classes[] = {
        {"昨天的物理课", now - day, now - day + 3600, "1"},
        {"正在上的数学课", running, running + 3600, "1"},
        {"稍后的化学课", later, later + 3600, "1"},
        {"明天的语文课", now + day, now + day + 3600, "1"},
        {"不限时答疑", now - 2 * day, 0, "1"},
        {"加入的英语课", joined, joined + 3600, "2"},
        {"加入的历史课", now - 2 * day, now - 2 * day + 3600, "2"},
        {"加入的地理课", now + 3 * day, now + 3 * day + 3600, "2"},
    };
    int64_t course = 7001;
    for (const auto& c : classes)
        api.addClass("20003", {{"course_chapter_title", c.title},
                               {"course_id", course++},
                               {"course_title", c.title},
                               {"course_chapter_start_time", c.start},
                               {"course_chapter_end_time", c.end},
                               {"course_join_end_time", c.start},
                               {"course_chapter_encryption", 0},
                               {"course_is_series", 0},
                               {"speaker_user_num", "13900000001"},
                               {"speaker_user_name", "Teacher"},
                               {"role", c.role},
                               {"assistant_users", platform::Json::array()},
                               {"auto_upstage", "2"}});
}

}  // namespace orvi::loopback
// <!-- end demo calendar list -->

// <!-- member settings -->
namespace orvi::loopback {

std::string writeMemberSettings(const LoopbackServices& services) {
    const std::string api = services.api->baseUrl() + "/";
    const auto& caBundle = services.api->server().caBundlePath();
    // Beside the CA bundle, whose folder goes when the services stop.
    const std::string path =
        (std::filesystem::path(caBundle).parent_path() / "member-settings.json").string();
    std::ofstream file(path);
    const std::string pages = services.pages->host();
    file << platform::Json{{"app",
                            {{"apiBaseProduction", api},
                             {"apiBaseTest", api},
                             {"mobilePageHost", pages},
                             {"mobilePageHostTest", pages}}},
                           {"net", {{"caBundle", caBundle}}},
                           {"media", {{"controlKey", MediaService::kTestControlKey}, {"ipv6ProbeHost", ""}}},
                           {"log", {{"pingHost", "127.0.0.1"}, {"collectorUrl", services.log->url()}}}}
                .dump(2)
         << '\n';
    if (!file.flush()) throw std::runtime_error("cannot write the member settings " + path);
    return path;
}

}  // namespace orvi::loopback
// <!-- end member settings -->

// <!-- demo course purchase -->
namespace orvi::loopback {

// The paid demo courses (MobilePages::addDemoCourses) can be bought from the coin balance: "Paid
// course" (3003, 9.90 coins) and "Buy course" (3004, 19.90 coins). Buyer (13900000021, 20021) has 200 coins,
// Short buyer (13900000022, 20022) 5 coins; both are students with main accounts.
void addDemoCoursePurchase(ApiService& api) {
    const struct {
        const char *phone, *userId, *nickname, *money;
    } buyers[] = {{"13900000021", "20021", "Buyer", "200"}, {"13900000022", "20022", "Short buyer", "5"}};
    for (const auto& b : buyers) {
        ApiService::Account account;
        account.phone = b.phone;
        account.password = std::string("pw-") + b.userId;
        account.userId = b.userId;
        account.token = std::string("tok-demo-") + b.userId;
        account.nickname = b.nickname;
        api.addAccount(account);
        api.setBalance(b.userId, b.money);
    }
}

}  // namespace orvi::loopback
// <!-- end demo course purchase -->

// <!-- demo mobile pages -->
namespace orvi::loopback {

// The mobile pages, with the demo teacher's courses (MobilePages::addDemoCourses), which join the
// service API's catalogue: their lessons' rooms, chapter rows and prices, and who holds them.
void addDemoMobilePages(LoopbackServices& services) {
    services.pages = std::make_unique<MobilePages>(*services.api);
    services.pages->addDemoCourses();
}

}  // namespace orvi::loopback
// <!-- end demo mobile pages -->
