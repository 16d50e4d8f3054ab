// orvi-demo: the first demo of the real-time SDK on the loopback services. Without arguments it
// conducts the demo; with --member NAME it is one of the members the conductor starts.
#include "tools/orvi-demo/Demo.h"

#include <climits>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

std::filesystem::path selfPath() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::filesystem::path(std::string(buffer, static_cast<std::size_t>(n)));
}

int usage() {
    std::cerr << "usage: orvi-demo [--loopback PATH]\n"
                 "       orvi-demo --member teacher|student|late --group URL --room ROOM\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    orvi::demo::MemberOptions member;
    orvi::demo::ConductorOptions conductor;
    const auto self = selfPath();
    conductor.self = self.string();
    conductor.loopback = (self.parent_path().parent_path() / "orvi-loopback" / "orvi-loopback").string();
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (i + 1 >= argc) return usage();
        std::string value = argv[++i];
        if (arg == "--member") {
            member.name = value;
        } else if (arg == "--group") {
            member.groupUrl = value;
        } else if (arg == "--room") {
            member.room = value;
        } else if (arg == "--loopback") {
            conductor.loopback = value;
        } else {
            return usage();
        }
    }
    if (!member.name.empty()) {
        if (member.groupUrl.empty() || member.room.empty()) return usage();
        return orvi::demo::runMember(member);
    }
    return orvi::demo::runConductor(conductor);
}
