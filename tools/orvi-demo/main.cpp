// orvi-demo: a whole class on the loopback services. Without --member it conducts the demo; with
// --member NAME it is one of the members the conductor starts.
#include "foundation/net/ServiceReply.h"
#include "platform/core/CommandLine.h"
#include "platform/core/RunLoop.h"
#include "platform/net/Settings.h"
#include "platform/net/UrlSession.h"
#include "platform/web/WebEngine.h"
#include "sdk/OVApiManager.h"
#include "sdk/OrviLoginManager.h"
#include "sdk/SdkTimings.h"
#include "tools/orvi-demo/Demo.h"

#include <atomic>
#include <climits>
#include <filesystem>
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
    OrviLoginManager::sharedInstance().getRoomInfo(
        alias, [&](std::optional<platform::Json> reply, std::optional<platform::NetError> error) {
            answered = true;
            const std::string url = OVApiManager::sharedInstance().roomInfoURL();
            if (error) {
                refusal = "the service API at " + url + " did not answer: " + error->description +
                          (error->detail.empty() ? "" : " (" + error->detail + ")");
            } else if (!reply || !reply->is_object()) {
                refusal = "the service API at " + url + " gave no readable reply";
            } else if (const auto code = orvi::errorcodeOf(*reply); code != 0) {
                refusal = "the room \"" + alias + "\": " + orvi::errormsgOf(*reply) + " (errorcode " +
                          std::to_string(code) + ")";
            }
        });
    if (!platform::RunLoop::main().runUntil([&] { return answered; }, 90))
        refusal = "the service API did not answer the room look-up";
    return refusal;
}

// Asks the signalling server group for its servers as the SDK's connect does first: why a member
// could not connect (the URL with the transport's cause or the HTTP status), or nothing when it
// answers. Bounded by the SDK's server-group time-out, so a group that is not there ends the member
// in seconds, not at its 150 s.
std::optional<std::string> groupRefusal(const std::string& url) {
    struct Outcome {
        std::mutex mu;
        std::optional<std::string> refusal;
        std::atomic<bool> answered = false;
    };
    auto outcome = std::make_shared<Outcome>();
    platform::UrlRequest request;
    request.url = url;
    request.timeoutSeconds = orvi::SdkTimings::current().serverGroupTimeoutSeconds;
    platform::UrlSession::shared()->start(std::move(request), [outcome, url](platform::UrlResult result) {
        std::lock_guard lock(outcome->mu);
        if (!result.ok()) {
            const auto& error = result.error();
            outcome->refusal = "the signalling server group at " + url +
                               " did not answer: " + error.description +
                               (error.detail.empty() ? "" : " (" + error.detail + ")");
        } else if (result.value().status != 200) {
            outcome->refusal = "the signalling server group at " + url + " answered HTTP status " +
                               std::to_string(result.value().status);
        }
        outcome->answered = true;
    });
    platform::RunLoop::main().runUntil([&] { return outcome->answered.load(); },
                                       orvi::SdkTimings::current().serverGroupTimeoutSeconds + 5);
    std::lock_guard lock(outcome->mu);
    if (!outcome->answered) return "the signalling server group at " + url + " did not answer in time";
    return outcome->refusal;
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
         {"--out", "DIR",
          "where each member writes a PNG of its room view (default: demo-out beside this program)"}});
    if (!commandLine.parse(argc, argv)) return commandLine.exitCode();
    if (auto error = platform::Settings::shared().loadError()) {
        std::cerr << "orvi-demo: " << *error << '\n';
        return 1;
    }
    platform::setWebEngine(platform::chooseWebEngine(platform::WebEngineKind::Chromium));
    if (auto name = commandLine.value("--member")) {
        orvi::demo::MemberOptions member;
        member.name = *name;
        member.groupUrl = commandLine.value("--group").value_or("");
        member.mediaUrl = commandLine.value("--media").value_or("");
        member.room = commandLine.value("--room").value_or("");
        member.byHand = !commandLine.has("--conducted");
        const auto connectTimeout = commandLine.number("--connect-timeout", 0.1, 3600, 0);
        if (!connectTimeout) return commandLine.exitCode();
        member.connectTimeout = *connectTimeout;
        if (member.groupUrl.empty() || member.room.empty())
            return commandLine.fail("--member needs --group and --room");
        if (commandLine.has("--out"))
            return commandLine.fail("--out goes without --member (a member writes into $ORVI_SNAPSHOT_DIR)");
        auto refusal = groupRefusal(member.groupUrl);
        if (!refusal) refusal = roomRefusal(member.room);
        if (refusal) {
            std::cerr << "orvi-demo: " << *refusal << '\n';
            return 1;
        }
        return orvi::demo::runMember(member);
    }
    if (commandLine.has("--group") || commandLine.has("--room") || commandLine.has("--media") ||
        commandLine.has("--conducted") || commandLine.has("--connect-timeout"))
        return commandLine.fail(
            "--group, --media, --room, --conducted and --connect-timeout go with --member");
    orvi::demo::ConductorOptions conductor;
    const auto self = selfPath();
    conductor.self = self.string();
    conductor.loopback =
        commandLine.value("--loopback")
            .value_or((self.parent_path().parent_path() / "orvi-loopback" / "orvi-loopback").string());
    conductor.output = commandLine.value("--out").value_or((self.parent_path() / "demo-out").string());
    return orvi::demo::runConductor(conductor);
}
