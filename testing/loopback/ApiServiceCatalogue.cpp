// The API service's course catalogue (ApiService.h, "Course catalogue"): the courses, what each
// user holds of them, and the answers the other routes read from them.
#include "testing/loopback/ApiService.h"

#include <algorithm>

namespace orvi::loopback {

// Keeps the list of courses and what each user holds of them, and works out a user's relation to a
// course or chapter. Adding a course also creates a room for each lesson, and a price when it has
// one. The public calls lock table_ themselves, whereas the static helpers take a Table and lock
// nothing, so their callers must already hold its mutex. The relation and purchase answers both go
// from chapter to course and then through holdingIn.
void ApiService::addCourse(const Course& course) {
    for (const auto& lesson : course.lessons) {
        Room room;
        room.alias = lesson.alias;
        room.chapterId = lesson.chapterId;
        room.title = lesson.title;
        room.encryption = lesson.encryption;
        room.isSeries = course.series ? 1 : 0;
        room.password = lesson.password;
        room.paid = lesson.encryption == 4;
        addRoom(room);
    }
    if (course.priceHundredths > 0) setCoursePrice(course.id, course.priceHundredths);
    // Taken only now, so addRoom and setCoursePrice run without this lock held.
    std::lock_guard lock(table_->mu);
    table_->courses.push_back(course);
}

std::vector<ApiService::Course> ApiService::courses() const {
    std::lock_guard lock(table_->mu);
    return table_->courses;
}

ApiService::Holding ApiService::holding(const std::string& userId, int64_t courseId) const {
    std::lock_guard lock(table_->mu);
    return holdingIn(*table_, userId, courseId);
}

// try_emplace leaves an existing holding alone, so a grant does not turn Bought into Given.
void ApiService::grantCourse(const std::string& userId, int64_t courseId) {
    std::lock_guard lock(table_->mu);
    table_->holdings.try_emplace(std::make_pair(userId, courseId), Holding::Given);
}

// Buying replaces a Given holding, and undoing the purchase then leaves nothing. Undoing removes
// only Bought, so a course that was merely given stays.
void ApiService::setCourseBought(const std::string& userId, int64_t courseId, bool bought) {
    std::lock_guard lock(table_->mu);
    auto it = table_->holdings.find({userId, courseId});
    if (bought)
        table_->holdings[{userId, courseId}] = Holding::Bought;
    else if (it != table_->holdings.end() && it->second == Holding::Bought)
        table_->holdings.erase(it);
}

// The pointer leads into table.courses: use it only under the table's lock and before the list
// changes.
const ApiService::Course* ApiService::courseIn(const Table& table, int64_t courseId) {
    for (const auto& c : table.courses)
        if (c.id == courseId) return &c;
    return nullptr;
}

const ApiService::Course* ApiService::courseOfChapter(const Table& table, int64_t chapterId) {
    for (const auto& c : table.courses)
        for (const auto& l : c.lessons)
            if (l.chapterId == chapterId) return &c;
    return nullptr;
}

// Ownership is read from the course itself and wins over a stored holding. An empty user id holds
// nothing, even where a course has an empty owner id.
ApiService::Holding ApiService::holdingIn(const Table& table, const std::string& userId, int64_t courseId) {
    if (userId.empty()) return Holding::Nothing;
    if (const Course* c = courseIn(table, courseId); c && c->ownerId == userId) return Holding::Owner;
    auto it = table.holdings.find({userId, courseId});
    return it == table.holdings.end() ? Holding::Nothing : it->second;
}

// Gives 1 for the owner, 2 for a bought or given course, and 0 for no holding or a chapter outside
// the catalogue.
int64_t ApiService::catalogueRelation(const Table& table, const std::string& userId, int64_t chapterId) {
    const Course* c = courseOfChapter(table, chapterId);
    if (c == nullptr) return 0;
    switch (holdingIn(table, userId, c->id)) {
        case Holding::Nothing:
            return 0;
        case Holding::Owner:
            return 1;
        default:
            return 2;
    }
}

// A purchase of the chapter itself is enough, even when no course contains it.
bool ApiService::chapterBought(const Table& table, const std::string& userId, int64_t chapterId) {
    if (table.bought.count({userId, chapterId}) > 0) return true;
    // A paid course's lessons are its buyers' (and its owner's); a free course's paid lesson is
    // bought on its own.
    const Course* c = courseOfChapter(table, chapterId);
    // Holding a free course does not count as buying its lessons, so the answer here is false.
    if (c == nullptr || c->priceHundredths <= 0) return false;
    const Holding h = holdingIn(table, userId, c->id);
    return h == Holding::Owner || h == Holding::Bought || h == Holding::Given;
}

// Changes the pages in place and writes the count as text. With an empty catalogue the pages keep
// whatever "count_course" they had.
void ApiService::countCourses(const Table& table, std::vector<platform::Json>& pages) {
    if (table.courses.empty()) return;
    for (auto& page : pages) {
        if (!page.is_object()) continue;
        const std::string user = textOrNumber(page, "user_id");
        // A page without a usable "user_id" gets "0" rather than matching courses that have no
        // owner id.
        const auto owned = std::count_if(table.courses.begin(), table.courses.end(),
                                         [&](const Course& c) { return !user.empty() && c.ownerId == user; });
        page["count_course"] = std::to_string(owned);
    }
}

}  // namespace orvi::loopback
