// The first demo: the conductor starts orvi-loopback, then a teacher and two students, each a
// process of its own with its own ORVI_HOME (the teacher over TCP, the first student over KCP,
// the late student over TCP), relays what each one prints, and succeeds only when every member
// saw what it should.
#pragma once

#include <string>

namespace orvi::demo {

struct MemberOptions {
    std::string name;      // "teacher", "student" or "late"
    std::string groupUrl;  // the signalling server-group URL
    std::string mediaUrl;  // the media server-group look-up URL
    std::string room;
    double seconds = 40;  // the member gives up after this long
};

// Runs one member; its exit code (0 when it saw everything it should).
int runMember(const MemberOptions& options);

struct ConductorOptions {
    std::string loopback;  // path of orvi-loopback
    std::string self;      // path of this program
    std::string output;    // where each member writes "room-<member>.png" of its room view
    double seconds = 50;   // the whole demo's bound
};

int runConductor(const ConductorOptions& options);

// The user id of a member's account of the loopback API service ("" for an unknown member).
inline std::string memberUserId(const std::string& name) {
    if (name == "teacher") return "20001";
    if (name == "student") return "20002";
    if (name == "late") return "20003";
    return "";
}

// Printed by the teacher once its chat, layout snapshot and status are out: the late student may come.
inline constexpr const char* kLateJoinerCue = "@late-joiner-may-come";

}  // namespace orvi::demo
