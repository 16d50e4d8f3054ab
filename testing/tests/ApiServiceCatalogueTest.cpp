// The loopback's course catalogue: what a user holds is kept in one place, so a sign-up or a
// purchase makes the user a student of the course's lessons in the role look-up, the chapter rows
// and the home pages alike; the owner is the lessons' teacher; a refusal grants nothing.
#include "testing/loopback/MobilePages.h"
#include "testing/tests/ApiServiceTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

using orvi::loopback::ApiService;
using orvi::loopback::MobilePages;
using orvi::loopback::postToApi;

constexpr const char* kRolePath = "/orvi/api/course/courseuser/role.do";

class ApiServiceCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        api.useAsApiBase();
        for (const char* id : {"20001", "20002", "20077", "20078"}) {
            ApiService::Account a;
            a.phone = std::string("139000") + id;
            a.userId = id;
            a.token = std::string("tok-") + id;
            api.addAccount(a);
        }
        ASSERT_TRUE(api.setBalance("20077", "100"));
        api.addHomePage({{"user_id", "20001"}, {"home_page_name", "Teacher"}, {"count_course", "3"}});
        api.addHomePage({{"user_id", "30001"}, {"home_page_name", "Institution"}, {"count_course", "12"}});
        pages.addDemoCourses();
        for (const auto& c : api.courses())
            for (const auto& l : c.lessons) lessons[c.id].push_back(l.chapterId);
    }

    platform::Json role(const std::string& token, int64_t chapter) {
        return postToApi(api, kRolePath, {{"user_token", token}, {"course_chapter_id", chapter}});
    }
    platform::Json chapters(const std::string& token, int64_t course) {
        return postToApi(api, ApiService::kChapterListPath, {{"user_token", token}, {"course_id", course}});
    }
    platform::Json signUp(const std::string& token, const std::string& course) {
        return postToApi(api, ApiService::kSignUpPath, {{"user_token", token}, {"course_id", course}});
    }
    platform::Json order(const std::string& token, const std::string& course, double fee) {
        return postToApi(api, ApiService::kOrderCreatePath,
                         {{"user_token", token},
                          {"order_type_id", 3},
                          {"order_total_fee", fee},
                          {"order_subject", "course"},
                          {"order_business_id", course}});
    }
    platform::Json pay(const std::string& token, const platform::Json& orderNo) {
        return postToApi(api, ApiService::kOrderPayPath,
                         {{"user_token", token}, {"order_pay_type_id", 3}, {"order_no", orderNo}});
    }
    // The user's relation in every lesson of the course, and its "role" in every chapter row, are
    // `relation`; the course's card on its home page is held or not.
    void expectHolds(const std::string& user, int64_t course, int64_t relation) {
        SCOPED_TRACE("user " + user + ", course " + std::to_string(course));
        ASSERT_FALSE(lessons[course].empty());
        for (int64_t chapter : lessons[course]) {
            const auto answer = role("tok-" + user, chapter);
            EXPECT_EQ(answer["errorcode"], 0) << chapter;
            EXPECT_EQ(answer["user_relation"], relation) << chapter;
        }
        const auto rows = chapters("tok-" + user, course);
        ASSERT_EQ(rows.size(), lessons[course].size());
        for (const auto& row : rows) EXPECT_EQ(row["role"], std::to_string(relation));
        for (const auto& card : pages.homePageCourses("20001", user)) {
            if (card["record"]["course_id"] == course) {
                EXPECT_EQ(card["record"]["ordered"], relation != 0 ? 1 : 0);
            }
        }
    }

    ApiService api;
    MobilePages pages{api};
    std::map<int64_t, std::vector<int64_t>> lessons;  // course id → its chapter ids
};

// Each road to a course makes its user a student of every lesson, as the role look-up, the
// chapter rows and the home page all tell; a stranger holds nothing there.
TEST_F(ApiServiceCatalogue, ASignUpOrAPurchaseMakesTheUserAStudentOfTheLessons) {
    struct Road {
        const char* what;
        int64_t course;
        double fee;  // 0: signed up for
    };
    for (const auto& road :
         {Road{"sign-up", 3002, 0}, Road{"purchase", 3004, 19.9}, Road{"purchase", 3003, 9.9}}) {
        SCOPED_TRACE(road.what);
        expectHolds("20077", road.course, 0);
        const std::string id = std::to_string(road.course);
        if (road.fee == 0) {
            const auto reply = signUp("tok-20077", id);
            EXPECT_EQ(reply["errorcode"], 0);
            EXPECT_EQ(reply["errormsg"], "报名成功");
        } else {
            const auto made = order("tok-20077", id, road.fee);
            ASSERT_EQ(made["errorcode"], 0) << made.dump();
            EXPECT_EQ(pay("tok-20077", made["order_no"])["errorcode"], 0);
            // The app's sign-up after the purchase is taken and changes nothing.
            EXPECT_EQ(signUp("tok-20077", id)["errorcode"], 0);
            EXPECT_EQ(api.holding("20077", road.course), ApiService::Holding::Bought);
        }
        expectHolds("20077", road.course, 2);
    }
    expectHolds("20077", 3001, 0);  // the series was not taken
    expectHolds("20002", 3001, 2);  // given to student A
    expectHolds("20078", 3002, 0);  // a stranger's look-up: relation 0, errorcode 0
}

// The owner is the teacher of every lesson of its courses (and the signalling service hears of it);
// every course listed or sold has its chapters; the home page counts the courses it lists.
TEST_F(ApiServiceCatalogue, TheOwnerTeachesEveryListedCourseAndTheHomePageCountsThem) {
    std::vector<std::pair<std::string, int>> vouched;
    api.onRoleVouched([&](const std::string& room, const std::string& user, int r) {
        vouched.emplace_back(room + "/" + user, r);
    });
    const auto listed = pages.homePageCourses("20001", "20001");
    ASSERT_EQ(listed.size(), 4u);
    for (const auto& card : listed) {
        const int64_t course = card["record"]["course_id"].get<int64_t>();
        EXPECT_EQ(card["record"]["role"], "1");
        expectHolds("20001", course, 1);
        EXPECT_EQ(card["view"]["lessons"], lessons[course].size());
    }
    ASSERT_FALSE(vouched.empty());
    EXPECT_EQ(vouched.front(), std::make_pair(std::string("3101/20001"), 1));
    // The series' rows keep what each lesson asks of a student: a price, a class password.
    const auto series = chapters("tok-20001", 3001);
    EXPECT_EQ(series[1]["course_now_price"], 990);
    EXPECT_EQ(series[2]["pwd"], "abc123");

    for (const auto& page : api.homePages())
        EXPECT_EQ(page["count_course"], page["user_id"] == "20001" ? "4" : "0") << page.dump();
    const auto hot = postToApi(api, ApiService::kHotPagesPath, {{"index", 5}});
    ASSERT_EQ(hot.size(), 2u);
    EXPECT_EQ(hot[0]["count_course"], std::to_string(listed.size()));
    EXPECT_EQ(hot[1]["count_course"], "0");
    EXPECT_EQ(chapters("tok-20077", 9999), platform::Json::array());  // no such course
}

// Every refusal answers its code and text, grants nothing and charges nothing.
TEST_F(ApiServiceCatalogue, RefusalsGrantNothing) {
    // Bought once: a second purchase is refused.
    const auto first = order("tok-20077", "3004", 19.9);
    ASSERT_EQ(pay("tok-20077", first["order_no"])["errorcode"], 0);
    ASSERT_EQ(api.balance("20077"), "80.1");
    struct Case {
        const char* what;
        std::function<platform::Json()> request;
        int64_t code;
        const char* text;
        int64_t course;  // what must stay unheld by 20077 (0: nothing to look at)
    };
    const Case cases[] = {
        {"sign-up of an unknown course", [&] { return signUp("tok-20077", "9999"); }, 10, "课程不存在", 0},
        {"sign-up without a session", [&] { return signUp("", "3002"); }, 4, "账号不存在", 3002},
        {"sign-up with an unknown token", [&] { return signUp("tok-nobody", "3002"); }, 4, "账号不存在",
         3002},
        {"sign-up with a bad course id", [&] { return signUp("tok-20077", "30x2"); }, 3, "参数错误", 0},
        {"sign-up for a paid course not bought", [&] { return signUp("tok-20077", "3003"); }, -100,
         "课程未购买", 3003},
        {"purchase of an unknown course", [&] { return order("tok-20077", "9999", 9.9); }, 10, "课程不存在",
         0},
        {"purchase of a free course", [&] { return order("tok-20077", "3002", 0); }, 3, "参数错误", 3002},
        {"purchase at another price", [&] { return order("tok-20077", "3003", 1); }, 3, "参数错误", 3003},
        {"purchase without a session", [&] { return order("", "3003", 9.9); }, 4, "账号不存在", 3003},
        {"second purchase", [&] { return order("tok-20077", "3004", 19.9); }, 7, "您已购买过该课程", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto reply = c.request();
        EXPECT_EQ(reply["errorcode"], c.code);
        EXPECT_EQ(reply["errormsg"], c.text);
        if (c.course != 0) expectHolds("20077", c.course, 0);
        EXPECT_EQ(api.balance("20077"), "80.1");
    }
    EXPECT_TRUE(api.signUps().empty());
    EXPECT_EQ(api.orderNumbers().size(), 1u);
    EXPECT_EQ(api.holding("20077", 3004), ApiService::Holding::Bought);
}

}  // namespace
