// The loopback API's rules of the service: a class is found by its ID by anyone signed in, a
// course is sold once per account, only a class's speaker manages its recordings, and a
// certification needs every row and a category of the list.
#include "testing/tests/ApiServiceTestSupport.h"

#include <gtest/gtest.h>

namespace {

using orvi::loopback::ApiService;
using orvi::loopback::postToApi;

// A second account beside the service's own.
ApiService::Account otherAccount() {
    // The tests below repeat "20077" and "tok-20077" as literals, so a change to the ID or the
    // token here has to be made there too.
    ApiService::Account other;
    other.phone = "13900000077";
    other.password = "pw-20077";
    other.userId = "20077";
    other.token = "tok-20077";
    return other;
}

TEST(ApiServiceRules, AClassIsFoundByItsIdByAnyoneSignedIn) {
    ApiService api;
    api.useAsApiBase();
    api.addAccount(otherAccount());
    // The role is given together with the owner's user ID; the searches below show that it comes
    // back to the owner alone.
    api.addClass(api.account().userId, {{"course_chapter_id", 6001},
                                        {"course_chapter_title", "Owner's class"},
                                        {"course_chapter_alias", "owned-1"},
                                        {"role", "1"}});
    auto search = [&](const std::string& token, const std::string& alias) {
        return postToApi(api, ApiService::kCourseAndPagePath,
                         {{"user_token", token}, {"course_chapter_alias", alias}});
    };
    auto own = search(api.account().token, "owned-1");
    EXPECT_EQ(own["course"]["course_chapter_title"], "Owner's class");
    EXPECT_EQ(own["course"]["role"], "1");
    auto found = search("tok-20077", "owned-1");
    EXPECT_EQ(found["errorcode"], 0);
    EXPECT_EQ(found["course"]["course_chapter_title"], "Owner's class");
    EXPECT_FALSE(found["course"].contains("role"));  // the owner's relation is not the caller's
    // "owned" is a prefix of "owned-1", so this would find the class if the match were partial.
    EXPECT_TRUE(search("tok-20077", "owned")["course"].is_null());  // the ID exactly
    // An empty ID finds nothing; it does not stand for every class.
    EXPECT_TRUE(search("tok-20077", "")["course"].is_null());
    EXPECT_EQ(search("nobody", "owned-1")["errorcode"], 4);
}

TEST(ApiServiceRules, ACourseIsSoldOncePerAccountAndASecondPurchaseChargesNothing) {
    ApiService api;
    api.useAsApiBase();
    api.addAccount(otherAccount());
    // The price is set in hundredths of the unit the order uses: 1990 here is the 19.9 of
    // order_total_fee.
    api.setCoursePrice(3004, 1990);
    const auto& me = api.account();
    // Both accounts can pay for several courses, so a refusal below cannot come from a short
    // balance.
    ASSERT_TRUE(api.setBalance(me.userId, "100"));
    ASSERT_TRUE(api.setBalance("20077", "100"));
    // Returns the whole reply, so that callers can read either the order number or the refusal.
    auto order = [&](const std::string& token) {
        return postToApi(api, ApiService::kOrderCreatePath,
                         {{"user_token", token},
                          {"order_type_id", 3},
                          {"order_total_fee", 19.9},
                          {"order_subject", "Buy course"},
                          {"order_business_id", "3004"}});
    };
    auto pay = [&](const std::string& token, const platform::Json& no) {
        return postToApi(api, ApiService::kOrderPayPath,
                         {{"user_token", token}, {"order_pay_type_id", 3}, {"order_no", no}});
    };
    // Two orders made before either is paid: the first pays, the second is refused.
    auto first = order(me.token), second = order(me.token);
    ASSERT_EQ(first["errorcode"], 0);
    ASSERT_EQ(second["errorcode"], 0);
    EXPECT_EQ(pay(me.token, first["order_no"])["errorcode"], 0);
    // 100 - 19.9 = 80.1.
    EXPECT_EQ(api.balance(me.userId), "80.1");
    // Ownership has to be checked again at payment, because this order was accepted before the
    // course was bought.
    auto again = pay(me.token, second["order_no"]);
    EXPECT_EQ(again["errorcode"], 7);
    EXPECT_EQ(again["errormsg"], "您已购买过该课程");
    // Once the course is owned, the refusal comes already when the order is created.
    auto third = order(me.token);
    EXPECT_EQ(third["errorcode"], 7);
    EXPECT_EQ(third["errormsg"], "您已购买过该课程");
    // A second charge would have left 80.1 - 19.9 = 60.2.
    EXPECT_EQ(api.balance(me.userId), "80.1");
    EXPECT_FALSE(api.orderPaid(second["order_no"].get<std::string>()));
    // Another account buys it as before.
    auto theirs = order("tok-20077");
    // The refusal depends on the buyer and the course together, so the first account's purchase
    // does not block this one.
    ASSERT_EQ(theirs["errorcode"], 0);
    EXPECT_EQ(pay("tok-20077", theirs["order_no"])["errorcode"], 0);
    EXPECT_EQ(api.balance("20077"), "80.1");
}

TEST(ApiServiceRules, OnlyTheClassesSpeakerManagesItsRecordings) {
    ApiService api;
    api.useAsApiBase();
    api.addAccount(otherAccount());
    // The speaker is named by phone number, not by user ID, so speaker_user_num has to equal the
    // caller's phone for the calls below to be allowed.
    api.addClass(api.account().userId, {{"course_chapter_id", 2048},
                                        {"course_chapter_alias", "demo"},
                                        {"speaker_user_num", api.account().phone}});
    // Recordings are filed under the class ID as text: "2048" belongs to the class added with
    // course_chapter_id 2048.
    api.setRecordings("2048", {{{"_id", "r1"}, {"_name", "one"}}, {{"_id", "r2"}}});
    api.setRecordings("999", {{{"_id", "loose"}}});  // of no class in the table
    auto rename = [&](const std::string& token, const char* id) {
        return postToApi(api, ApiService::kVideoRenamePath,
                         {{"user_token", token}, {"id", id}, {"_name", "new"}});
    };
    // The recording's key is "_id" here but "id" in a rename.
    auto remove = [&](const std::string& token, const char* id) {
        return postToApi(api, ApiService::kVideoDeletePath, {{"user_token", token}, {"_id", id}});
    };
    // Both calls are made while the list is built, before the first check runs.
    for (const auto& reply : {rename("tok-20077", "r1"), remove("tok-20077", "r2")}) {
        EXPECT_EQ(reply["errorcode"], 2);
        EXPECT_EQ(reply["errormsg"], "无权操作");
    }
    // Two entries and the old name show that the refused calls changed nothing.
    EXPECT_EQ(api.recordings("2048").size(), 2u);
    EXPECT_EQ(api.recordings("2048")[0]["_name"], "one");
    EXPECT_EQ(rename(api.account().token, "r1")["errorcode"], 0);
    EXPECT_EQ(remove(api.account().token, "r2")["errorcode"], 0);
    EXPECT_EQ(api.recordings("2048").size(), 1u);
    EXPECT_EQ(api.recordings("2048")[0]["_name"], "new");
    // With no class there is no speaker to compare with, and the delete is accepted from any of
    // the accounts here.
    EXPECT_EQ(remove("tok-20077", "loose")["errorcode"], 0);
}

TEST(ApiServiceRules, ACertificationNeedsEveryRowAndACategoryOfTheList) {
    ApiService api;
    api.useAsApiBase();
    // A complete request that the service accepts, as the end of the test shows. Each case alters
    // one field of it, so the message can be tied to that field.
    const platform::Json person = {{"user_token", api.account().token},
                                   {"auth_type", 1},
                                   {"contact_name", "张三"},
                                   {"category_id", 3},
                                   {"area", "北京市北京市东城区"},
                                   {"phone_num", "13900000002"},
                                   {"email", "zs@orvi.cn"}};
    struct Case {
        const char* key;
        platform::Json value;  // null: the key left out
        const char* message;
    };
    // Both paths are held to the same checks, though no record exists yet when the second is
    // tried.
    for (const char* path : {"/orvi/api/usercenterauth/auth.do", "/orvi/api/usercenterauth/reauth.do"}) {
        for (const Case& c :
             {Case{"contact_name", "", "参数错误: contact_name"}, Case{"area", nullptr, "参数错误: area"},
              Case{"phone_num", "", "参数错误: phone_num"}, Case{"email", "", "参数错误: email"},
              Case{"category_id", 0, "主营类目不存在"}, Case{"category_id", 99, "主营类目不存在"},
              Case{"category_id", nullptr, "主营类目不存在"}}) {
            // A fresh copy for each case, so that one case's change does not carry over into the
            // next.
            auto body = person;
            if (c.value.is_null())
                body.erase(c.key);
            else
                body[c.key] = c.value;
            auto reply = postToApi(api, path, body);
            EXPECT_EQ(reply["errorcode"], 3) << path << " " << c.key;
            EXPECT_EQ(reply["errormsg"], c.message) << path << " " << c.key;
        }
        // An institution needs its name as well.
        auto institution = person;
        // Everything a person needs is present, so the missing organization_name is the only thing
        // left to refuse.
        institution["auth_type"] = 2;
        EXPECT_EQ(postToApi(api, path, institution)["errormsg"], "参数错误: organization_name");
    }
    // None of the refused requests on either path left a record behind.
    EXPECT_FALSE(api.certifications().record(api.account().userId));
    EXPECT_EQ(postToApi(api, "/orvi/api/usercenterauth/auth.do", person)["errorcode"], 0);
    // The request carried only category_id 3; the name in the record was looked up by the service.
    EXPECT_EQ((*api.certifications().record(api.account().userId))["categoryName"], "兴趣爱好");
}

}  // namespace

// An uploaded picture is served at the address the upload answers, to anyone (the room's members
// load a board picture by it); an address the service never gave is not found.
TEST(ApiServiceRules, AnUploadedPictureIsServedAtTheAddressTheUploadAnswers) {
    ApiService api;
    api.useAsApiBase();
    // The length is given because the text holds two NUL bytes and would otherwise end at the
    // first: 8 bytes of signature, 2 NULs and 13 of text make 23.
    const std::string png("\x89PNG\r\n\x1a\n\0\0picture bytes", 23);
    platform::MultipartForm form;
    form.addData("file", "board.png", "image/png", png);
    platform::HttpClient client;
    // Empty until the callback runs. A failed upload stores "failed", which ends the wait and then
    // fails the prefix check below.
    std::optional<std::string> address;
    client.postMultipart(api.baseUrl() + "/base/common/upload/upload", form, [&](platform::HttpResult r) {
        address = r.ok() ? r.value().body : std::string("failed");
    });
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return address.has_value(); }));
    // rfind from position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(address->rfind(api.baseUrl() + "/files/", 0), 0u) << *address;

    // Runs the loop until the answer is in, so the checks below read like blocking calls.
    auto get = [&](const std::string& url) {
        std::optional<platform::HttpResult> result;
        client.get(url, [&](platform::HttpResult r) { result = std::move(r); });
        EXPECT_TRUE(orvi::loopback::runUntil([&] { return result.has_value(); }));
        return std::move(*result);
    };
    auto served = get(*address);
    ASSERT_TRUE(served.ok());
    EXPECT_EQ(served.value().body, png);
    // One name has the form of a number and the other does not; neither was handed out by an
    // upload.
    EXPECT_FALSE(get(api.baseUrl() + "/files/999.png").ok());  // never given: 404
    EXPECT_FALSE(get(api.baseUrl() + "/files/x.png").ok());
    EXPECT_TRUE(get(api.baseUrl() + ApiService::kPosterPath).ok());  // other files are still served
}
