// orvi-demo: a whole class on the loopback services. Without --member it conducts the demo; with
// --member NAME it is one of the members the conductor starts.
#include "foundation/net/ServiceReply.h"
#include "media/MediaServerBean.h"
#include "media/SettingsCheck.h"
#include "platform/core/CommandLine.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HostResolver.h"
#include "platform/net/Settings.h"
#include "platform/net/UrlSession.h"
#include "platform/web/ChromiumEngine.h"
#include "platform/web/WebEngine.h"
#include "sdk/JsonUtils.h"
#include "sdk/OVApiManager.h"
#include "sdk/OrviLoginManager.h"
#include "sdk/OrviSDK.h"
#include "sdk/SdkTimings.h"
#include "sdk/v3/manager/ResponseUtils.h"
#include "sdk/v3/manager/V3_Url.h"
#include "tools/orvi-demo/Demo.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path selfPath() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::filesystem::path(std::string(buffer, static_cast<std::size_t>(n)));
}

// Looks the room up as the entry does first: why a member cannot enter it (the service's text for
// a room it does not know, or why the service API did not answer), or nothing when it exists. A
// member would otherwise wait for a room controller that never comes.
std::optional<std::string> roomRefusal(const std::string& alias) {
    std::optional<std::string> refusal;
    bool answered = false;
    OrviLoginManager::sharedInstance().getRoomInfo(alias, [&](std::optional<platform::Json> reply,
                                                              std::optional<platform::NetError> error) {
        answered = true;
        const std::string url = OVApiManager::sharedInstance().roomInfoURL();
        // The base comes from the settings: the message says which file set it.
        const std::string api =
            "the service API at " + url + " (from " +
            platform::Settings::shared().describe(
                "app", OVApiManager::sharedInstance().isDebug() ? "apiBaseTest" : "apiBaseProduction") +
            ")";
        if (error) {
            // A TLS failure names the CA bundle the settings gave as well.
            const bool tls = error->code <= platform::urlerror::SecureConnectionFailed &&
                             error->code >= platform::urlerror::SecureConnectionFailed - 10;
            refusal =
                api + " did not answer: " + error->description +
                (error->detail.empty() ? "" : " (" + error->detail + ")") +
                (tls ? "; the CA bundle is " + platform::Settings::shared().describe("net", "caBundle") : "");
        } else if (!reply || !reply->is_object()) {
            refusal = api + " gave no readable reply";
        } else if (const auto code = orvi::errorcodeOf(*reply); code != 0) {
            refusal = "the room \"" + alias + "\": " + orvi::errormsgOf(*reply) + " (errorcode " +
                      std::to_string(code) + ")";
        }
    });
    if (!platform::RunLoop::main().runUntil([&] { return answered; }, 90))
        refusal = "the service API did not answer the room look-up";
    return refusal;
}

// Sends `request` and waits for its answer, bounded by the SDK's server-group time-out: why the
// service (`what`, its URL) cannot serve — the transport's cause, an HTTP status other than 200,
// or what `judge` finds wrong in the reply's body — or nothing when it answers.
std::optional<std::string> refusalOf(platform::UrlRequest request, const std::string& what,
                                     std::function<std::optional<std::string>(const std::string&)> judge) {
    struct Outcome {
        std::mutex mu;
        std::optional<std::string> refusal;
        std::atomic<bool> answered = false;
    };
    auto outcome = std::make_shared<Outcome>();
    request.timeoutSeconds = orvi::SdkTimings::current().serverGroupTimeoutSeconds;
    platform::UrlSession::shared()->start(
        std::move(request), [outcome, what, judge](platform::UrlResult result) {
            std::lock_guard lock(outcome->mu);
            if (!result.ok()) {
                const auto& error = result.error();
                outcome->refusal = what + " did not answer: " + error.description +
                                   (error.detail.empty() ? "" : " (" + error.detail + ")");
            } else if (result.value().status != 200) {
                outcome->refusal = what + " answered HTTP status " + std::to_string(result.value().status);
            } else if (auto wrong = judge ? judge(result.value().body) : std::nullopt) {
                outcome->refusal = what + " " + *wrong;
            }
            outcome->answered = true;
        });
    platform::RunLoop::main().runUntil([&] { return outcome->answered.load(); },
                                       orvi::SdkTimings::current().serverGroupTimeoutSeconds + 5);
    std::lock_guard lock(outcome->mu);
    if (!outcome->answered) return what + " did not answer in time";
    return outcome->refusal;
}

// Asks the signalling server group for its servers as the SDK's connect does first: why a member
// could not connect (the URL with the transport's cause or the HTTP status), or nothing when it
// answers. A group that is not there ends the member in seconds, not at its 150 s.
std::optional<std::string> groupRefusal(const std::string& url) {
    platform::UrlRequest request;
    request.url = url;
    return refusalOf(std::move(request), "the signalling server group at " + url, nullptr);
}

// Asks the media server group for its servers as the media engine does before it publishes or
// plays: why a member could not (the look-up's URL, where it came from, and the cause), or nothing
// when it names servers. A member would otherwise wait for a publish or a play that never comes.
std::optional<std::string> mediaRefusal(const std::string& given) {
    const std::string url = V3_Url::sharedInstance().mediaServerSelect();
    const std::string key = OrviSDK::isDebug() ? "mediaSchedulerHostTest" : "mediaSchedulerHost";
    platform::UrlRequest request;
    request.url = url;
    request.method = "POST";
    request.headers.set("content-type", "application/json");
    request.body = platform::Json{{"namespace", OrviSDK::getMediaServerNamespace().value_or("orvi")}}.dump();
    return refusalOf(
        std::move(request),
        "the media server look-up at " + url +
            (given.empty()
                 ? " (--media not given; from " + platform::Settings::shared().describe("sdk", key) + ")"
                 : ""),
        [](const std::string& body) -> std::optional<std::string> {
            const auto servers =
                MediaServerBean::fromData(ResponseUtils::getData(JsonUtils::getDictionaryByJsonString(body)));
            if (servers.pubIpList.empty() || servers.subIpList.empty())
                return "named no media servers to publish to and play from";
            return std::nullopt;
        });
}

// The conductor gives every member the settings of the loopback services it starts: a settings
// file named by ORVI_SETTINGS (left from a class by hand, say) would point the members at other
// services, so the conductor leaves it out and says so.
void ignoreNamedSettings() {
    const char* named = std::getenv("ORVI_SETTINGS");
    if (named == nullptr || *named == '\0') return;
    std::cout << "demo: ignoring ORVI_SETTINGS=" << named
              << ": the demo runs its own loopback services and gives every member their settings"
              << std::endl;
    unsetenv("ORVI_SETTINGS");
    platform::Settings::shared().reload();
}

}  // namespace

int main(int argc, char** argv) {
    platform::CommandLine commandLine(
        "orvi-demo",
        "Runs a class (teacher, assistant, students, listener) in one room on orvi-loopback, or one member "
        "with --member.",
        {{"--loopback", "PATH", "the orvi-loopback program (default: the one built beside this one)"},
         {"--member", "NAME", "run one member only: teacher, assistant, student, student2, listener or late"},
         {"--group", "URL", "with --member: the signalling server-group URL (orvi-loopback's group_url)"},
         {"--media", "URL",
          "with --member: the media server-group look-up URL (orvi-loopback's media_lookup_url)"},
         {"--room", "ROOM", "with --member: the room to join"},
         {"--conducted", "",
          "with --member: follow the conductor's script and cues (the conductor passes it; without it "
          "the member plays its role by hand)"},
         {"--connect-timeout", "SECONDS",
          "with --member: how long the signalling connect may take before it fails with 连接超时 "
          "(default: the SDK's 30)"},
         {"--unreachable-after", "SECONDS",
          "with --member, by hand: how long the signalling service may stay unreachable before the "
          "member leaves and exits 1 (default 60)"},
         {"--out", "DIR",
          "where each member writes a PNG of its room view (default: demo-out beside this program)"},
         {"--hold-removal", "SECONDS",
          "the service freezes that long on the teacher's removal of Student B before it takes it"},
         {"--students", "N",
          "a class of N students (3 to 99, default 3): Student A, Student B, the late Student C and further "
          "students \"student4\" … \"studentN\" there from the start"},
         {"--seconds", "SECONDS",
          "the whole demo's bound (default 180); with --member, how long the member may take (default "
          "150)"}});
    if (!commandLine.parse(argc, argv)) return commandLine.exitCode();
    if (!commandLine.has("--member")) ignoreNamedSettings();
    if (const auto problems = orvi::settingsProblems(); !problems.empty()) {
        for (const auto& problem : problems) std::cerr << "orvi-demo: " << problem << '\n';
        return 1;
    }
    const auto students = commandLine.number("--students", orvi::demo::kMemberStudents,
                                             orvi::demo::kMostStudents, orvi::demo::kMemberStudents);
    if (!students) return commandLine.exitCode();
    if (*students != std::floor(*students)) return commandLine.fail("--students: a whole number");
    platform::setWebEngine(platform::chooseWebEngine(platform::WebEngineKind::Chromium));
    platform::sweepChromiumLeftovers();  // what browsers of killed runs left, off the main thread
    if (auto name = commandLine.value("--member")) {
        if (orvi::demo::findMember(*name, int(*students)) == nullptr) {
            std::string names;
            for (const auto& m : orvi::demo::kMembers)
                names += (names.empty() ? "" : ", ") + std::string(m.name);
            return commandLine.fail("--member: no member \"" + *name + "\"; NAME is one of " + names);
        }
        orvi::demo::MemberOptions member;
        member.name = *name;
        member.groupUrl = commandLine.value("--group").value_or("");
        member.mediaUrl = commandLine.value("--media").value_or("");
        member.room = commandLine.value("--room").value_or("");
        member.byHand = !commandLine.has("--conducted");
        member.students = int(*students);
        const auto seconds = commandLine.number("--seconds", 1, 24 * 3600, member.seconds);
        if (!seconds) return commandLine.exitCode();
        member.seconds = *seconds;
        const auto connectTimeout = commandLine.number("--connect-timeout", 0.1, 3600, 0);
        if (!connectTimeout) return commandLine.exitCode();
        member.connectTimeout = *connectTimeout;
        const auto unreachable = commandLine.number("--unreachable-after", 0.1, 24 * 3600, 60);
        if (!unreachable) return commandLine.exitCode();
        member.unreachableSeconds = *unreachable;
        if (member.groupUrl.empty() || member.room.empty())
            return commandLine.fail("--member needs --group and --room");
        if (commandLine.has("--out") || commandLine.has("--hold-removal"))
            return commandLine.fail(
                "--out and --hold-removal go without --member (a member writes into $ORVI_SNAPSHOT_DIR)");
        // The loopback services are a member's whole network: a name resolves to nothing else.
        platform::HostResolver::setLoopbackOnly(true);
        OrviSDK::setMediaServerGroupUrl(member.mediaUrl);
        auto refusal = groupRefusal(member.groupUrl);
        if (!refusal) refusal = mediaRefusal(member.mediaUrl);
        if (!refusal) refusal = roomRefusal(member.room);
        if (refusal) {
            std::cerr << "orvi-demo: " << *refusal << '\n';
            return 1;
        }
        return orvi::demo::runMember(member);
    }
    if (commandLine.has("--group") || commandLine.has("--room") || commandLine.has("--media") ||
        commandLine.has("--conducted") || commandLine.has("--connect-timeout") ||
        commandLine.has("--unreachable-after"))
        return commandLine.fail(
            "--group, --media, --room, --conducted, --connect-timeout and --unreachable-after go with "
            "--member");
    orvi::demo::ConductorOptions conductor;
    const auto hold = commandLine.number("--hold-removal", 0, 60, 0);
    if (!hold) return commandLine.exitCode();
    conductor.holdRemovalSeconds = *hold;
    conductor.students = int(*students);
    const auto seconds = commandLine.number("--seconds", 60, 24 * 3600, conductor.seconds);
    if (!seconds) return commandLine.exitCode();
    conductor.seconds = *seconds;
    const auto self = selfPath();
    conductor.self = self.string();
    conductor.loopback =
        commandLine.value("--loopback")
            .value_or((self.parent_path().parent_path() / "orvi-loopback" / "orvi-loopback").string());
    conductor.output = commandLine.value("--out").value_or((self.parent_path() / "demo-out").string());
    return orvi::demo::runConductor(conductor);
}
