// The members of a class of any size: kMembers and, in a larger class, the further students.
#include "tools/orvi-demo/Demo.h"

#include <fmt/format.h>
#include <map>
#include <memory>

namespace orvi::demo {

namespace {

// A further student's account, with the texts its DemoMember points into.
struct FurtherStudent {
    explicit FurtherStudent(int k)
        : name(fmt::format("student{}", k)),
          phone(fmt::format("13900001{:03}", k)),
          userId(std::to_string(20100 + k)),
          nickname(fmt::format("Student {}", k)),
          member{Role::Student, name.c_str(), phone.c_str(), userId.c_str(), nickname.c_str(), false} {}
    const std::string name, phone, userId, nickname;
    const DemoMember member;
};

}  // namespace

const DemoMember& furtherStudent(int k) {
    static std::map<int, std::unique_ptr<FurtherStudent>> made;
    auto& student = made[k];
    if (!student) student = std::make_unique<FurtherStudent>(k);
    return student->member;
}

std::vector<const DemoMember*> classMembers(int students) {
    std::vector<const DemoMember*> out;
    for (const auto& m : kMembers)
        if (startsFirst(m.role)) out.push_back(&m);
    for (int k = kMemberStudents + 1; k <= students; ++k) out.push_back(&furtherStudent(k));
    for (const auto& m : kMembers)
        if (!startsFirst(m.role)) out.push_back(&m);
    return out;
}

const DemoMember* findMember(std::string_view name, int students) {
    for (const auto* m : classMembers(students))
        if (name == m->name) return m;
    return nullptr;
}

}  // namespace orvi::demo
