// The certification record: its mapping from the top level of the reply, and the fetch with its
// progress HUD against the record the loopback service keeps.
#include "app/profile/OVAuthinfoModel.h"

#include "app/tests/ProfileTestSupport.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

TEST(OVAuthinfoModelRecord, ReadsTheTopLevelFields) {
    struct Case {
        const char* reply;
        int32_t authType;
        const char* contactName;
    };
    // `authType` is accepted as a number or as numeric text, and a missing one reads as 0. Replies
    // of the wrong shape still give a record with default values, so callers never have to handle
    // an absent one.
    const Case cases[] = {
        {R"({"errorcode":0,"authType":1,"contactName":"张三"})", 1, "张三"},
        {R"({"errorcode":0,"authType":"2","contactName":"李四"})", 2, "李四"},
        {R"({"errorcode":0,"contactName":"王五"})", 0, "王五"},                    // institution everywhere
        {R"({"errorcode":0,"data":{"authType":1,"contactName":"张三"}})", 0, ""},  // nested: empty
        {R"([{"authType":1}])", 0, ""},                                            // not an object
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        auto record = OVAuthinfoModel::fromReply(platform::Json::parse(c.reply));
        EXPECT_EQ(record.authType, c.authType);
        EXPECT_EQ(record.contactName, c.contactName);
    }
    // Types are converted in both directions: "12" and "3" become numbers, while the numbers 1 and
    // 13800000000 become text. The phone number does not fit in 32 bits, so it must not pass
    // through a narrower integer.
    auto full = OVAuthinfoModel::fromReply(platform::Json::parse(
        R"({"authId":"12","userId":10001,"organizationName":"橙子学堂","categoryId":"3","area":"北京市北京市东城区",
            "email":"a@b.cn","authType":2,"authStateId":1,"categoryName":"兴趣爱好","contactPhoneNum":13800000000})"));
    EXPECT_EQ(full.authId, 12);
    EXPECT_EQ(full.userId, 10001);
    EXPECT_EQ(full.organizationName, "橙子学堂");
    EXPECT_EQ(full.categoryId, 3);
    EXPECT_EQ(full.area, "北京市北京市东城区");
    EXPECT_EQ(full.authStateId, "1");
    EXPECT_EQ(full.categoryName, "兴趣爱好");
    EXPECT_EQ(full.contactPhoneNum, "13800000000");
}

TEST_F(ProfileTest, TheRecordFetchShowsItsHudUntilTheReply) {
    api.certifications().setRecord(api.account().userId, {{"authType", 1}, {"contactName", "张三"}});
    auto view = root->view();
    std::optional<OVAuthinfoModel> got;
    fetchAuthinfo(view, [&](OVAuthinfoModel record) { got = record; });
    // The run loop has not turned yet, so the HUD has to be added within the call itself and not
    // when the request goes out or is answered.
    EXPECT_EQ(platform::ProgressHUD::HUDsForView(*view).size(), 1u);
    ASSERT_TRUE(loopback::runUntil([&] { return got.has_value(); }));
    EXPECT_EQ(got->authType, 1);
    EXPECT_EQ(got->contactName, "张三");
    EXPECT_TRUE(platform::ProgressHUD::HUDsForView(*view).empty());
    EXPECT_EQ(bodies(kAuthinfoPath).back(),
              (platform::Json{{"user_device", "device-profile"}, {"user_token", "tok-loopback-1"}}));

    // A refusal: the HUD goes, nothing is handed over.
    api.certifications().refuse(5);
    // Cleared so that the record from the first fetch cannot pass for a result of the refused one.
    got.reset();
    fetchAuthinfo(view, [&](OVAuthinfoModel record) { got = record; });
    // The block does not run on a refusal, so the HUD's disappearance is the only sign here that
    // the request has ended.
    ASSERT_TRUE(loopback::runUntil([&] { return platform::ProgressHUD::HUDsForView(*view).empty(); }));
    EXPECT_FALSE(got);
}

}  // namespace
}  // namespace orvi::test
