// The classroom demo: the conductor starts orvi-loopback, then the class — a teacher, an
// assistant, two students (Student A over KCP), a listener and, later, a late student — each a
// process of its own with its own ORVI_HOME, in the room controller of its role. It relays what
// each member prints, starts the members in their order on their cues, drops the signalling link
// through the loopback's standard input, and succeeds only when every member saw what it should.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace orvi::demo {

struct MemberOptions {
    std::string name;      // a member's name of kMembers
    std::string groupUrl;  // the signalling server-group URL
    std::string mediaUrl;  // the media server-group look-up URL
    std::string room;
    double seconds = 150;  // the member gives up after this long (by hand: on its way into the room)
    // By hand (the default) the member plays its role on its own cues, and the teacher takes typed
    // commands; started by the conductor, it follows the class's script and the others' cues.
    bool byHand = true;
    double connectTimeout = 0;  // the SDK's connect time-out in seconds (0: the SDK's own)
    // By hand: how long the signalling link may stay down before the member leaves and ends (the
    // services are gone).
    double unreachableSeconds = 60;
    int students = 3;  // the class's students (classMembers)
};

// Runs one member; its exit code (0 when it saw everything it should).
int runMember(const MemberOptions& options);

struct ConductorOptions {
    std::string loopback;           // path of orvi-loopback
    std::string self;               // path of this program
    std::string output;             // where each member writes "room-<member>.png" of its room view
    double seconds = 180;           // the whole demo's bound
    double holdRemovalSeconds = 0;  // the service freezes this long on the removal (0: not at all)
    int students = 3;               // the class's students (classMembers)
};

int runConductor(const ConductorOptions& options);

// The parts of the class's script, one a member. What a member does and must see follows its role;
// its name (kMembers) is what the command line and its printed lines call it.
// A larger class (--students N) has further students (Student): there from the start, each does what
// Student B does but for the chat ban and the removal.
enum class Role { Assistant, StudentA, StudentB, Listener, Teacher, LateStudent, Student };

// A member of the class and its account of the loopback API service (its password is "pw-" + the
// user id; see tools/orvi-loopback/README.md).
struct DemoMember {
    Role role;
    const char* name;
    const char* phone;
    const char* userId;
    const char* nickname;
    bool kcp;  // the signalling link over KCP (UDP), else TCP
};

// In the order the conductor starts them: the followers first (their controllers play a stream
// whose status arrives once they are in the room), the teacher once they are in, the late student
// on the teacher's cue.
inline constexpr std::array<DemoMember, 6> kMembers = {{
    {Role::Assistant, "assistant", "13900000005", "20005", "Assistant", false},
    {Role::StudentA, "student", "13900000002", "20002", "Student A", true},
    {Role::StudentB, "student2", "13900000003", "20003", "Student B", false},
    {Role::Listener, "listener", "13900000004", "20004", "Listener", false},
    {Role::Teacher, "teacher", "13900000001", "20001", "Teacher", false},
    {Role::LateStudent, "late", "13900000006", "20006", "Student C", false},
}};

// The member of that name, or nullptr.
constexpr const DemoMember* findMember(std::string_view name) {
    for (const auto& m : kMembers)
        if (name == m.name) return &m;
    return nullptr;
}

// The member that plays `role` (one of kMembers; not Student).
constexpr const DemoMember& member(Role role) {
    for (const auto& m : kMembers)
        if (m.role == role) return m;
    return kMembers.front();  // not reached: every role of kMembers has its member (below)
}
static_assert(std::ranges::all_of(kMembers, [](const DemoMember& m) { return &member(m.role) == &m; }) &&
                  kMembers.size() == std::size_t(Role::LateStudent) + 1,
              "each role has one member");

// The followers start first; the teacher once they are in the room, the late student on the
// teacher's cue.
constexpr bool startsFirst(Role role) {
    return role != Role::Teacher && role != Role::LateStudent;
}
// The members who leave through the course evaluation (the others through the leave's
// confirmation; Student B is removed).
constexpr bool evaluates(Role role) {
    return role == Role::StudentA || role == Role::Assistant || role == Role::LateStudent ||
           role == Role::Student;
}

// The students of kMembers (Student A, Student B and the late Student C), and the most a class
// may have.
inline constexpr int kMemberStudents = 3;
inline constexpr int kMostStudents = 99;
// Further student `k` (4 … kMostStudents) of a larger class: "student<k>", "Student <k>", user id
// 20100 + k, phone "13900001" and k in three digits (the loopback's demo room has its account when
// it runs with --students k or more).
const DemoMember& furtherStudent(int k);
// The members of a class of `students` students, in the order the conductor starts them: kMembers'
// followers, the further students, the teacher, the late student.
std::vector<const DemoMember*> classMembers(int students);
// The member of that name in a class of `students` students, or nullptr.
const DemoMember* findMember(std::string_view name, int students);

// Cues: lines a member prints for the conductor only (not relayed).
inline constexpr const char* kInRoomCue = "@in-room";                   // its room login completed
inline constexpr const char* kWatchedCue = "@watched";                  // it judged the teacher's media
inline constexpr const char* kLateJoinerCue = "@late-joiner-may-come";  // the teacher's answers are in
inline constexpr const char* kBeforeOutageCue = "@before-outage";       // it did its part before the outage
// Before it leaves: "=CPU seconds,wall seconds,peak RSS MB,PSS MB" of its app process.
inline constexpr const char* kUsageCue = "@usage";
// How long the conductor keeps the signalling sockets down: past the 6 s after which the room shows
// its offline notice.
inline constexpr double kLinkOutageSeconds = 7.0;

// The comment a member gives in its course evaluation, which names it to the conductor.
inline std::string evaluationComment(const DemoMember& member) {
    return std::string("Demo class, evaluated by ") + member.userId;
}

}  // namespace orvi::demo
