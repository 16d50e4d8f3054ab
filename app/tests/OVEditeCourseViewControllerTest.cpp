// The edit form against the loopback API: filled from the record, the bodies the service
// receives (paid classes stay paid), success and refusals, and a picture.
#include "app/tests/RoomsTestSupport.h"
#include "ui/tests/ViewSnapshot.h"

namespace orvi::test {
namespace {

// Opens the edit form on a class that both the service and the form know, changes it and compares
// the update request with an expected body. storedClass writes the fixed keys and registers the
// class, base supplies the keys that a case may replace, and bodyWith states the request an
// unchanged form sends. A case therefore lists its record keys and the resulting differences only.
// The variant flag is set before the form is created, and the change is applied after the form has
// filled itself.
constexpr const char* kUpdate = loopback::ApiService::kUpdateClassPath;

// A class of the signed-in account's table: the form's record and the stored class agree.
class ClassEditFormTest : public ClassFormTest {
protected:
    // The fixed keys are written last and win over whatever the caller passed, so bodyWith can
    // rely on the ids, the title and the times below.
    OVRoomModel storedClass(platform::Json record) {
        record["course_chapter_id"] = 25;
        record["course_chapter_alias"] = "C25";
        record["course_id"] = 77;
        record["course_chapter_title"] = "物理课";
        record["course_chapter_start_time"] = kClassStart;
        // Joining ends 600 seconds before the start. The form has no row for this value and must
        // send it back as it was, even when a new start is picked.
        record["course_join_end_time"] = kClassStart - 600;
        record["course_is_series"] = 1;
        api.addClass(api.account().userId, record);
        auto model = OVRoomModel::modelWithJSON(record);
        EXPECT_TRUE(model);
        // The expectation above reports a record that cannot be read; the fallback lets the test
        // go on without touching an empty optional.
        return model.value_or(OVRoomModel{});
    }
    // is_series, course_id and alias come from the record without being shown in a row, so a form
    // that forgot them would change the class by merely saving it.
    static platform::Json bodyWith(const platform::Json& changes) {
        platform::Json body = {
            {"title", "物理课"},
            {"is_series", 1},
            {"original_price", 0},
            {"now_price", 0},
            {"speaker_user_num", "13900000001"},
            {"assistant_user_list", platform::Json::array()},
            {"pwd", ""},
            {"start_time", kClassStart},
            {"end_time", kClassStart + 5400},
            {"course_id", 77},
            {"alias", "C25"},
            {"course_chapter_id", 25},
            {"encryption", 0},
            {"join_end_time", kClassStart - 600},
            {"auto_upstage", 2},
            {"user_token", "tok-loopback-1"},
            {"user_device", "device-1"},
        };
        for (const auto& [key, value] : changes.items()) body[key] = value;
        return body;
    }
    // The end lies 5400 seconds after the start. auto_upstage is text in the record, while the
    // body must carry it as the number 2.
    static platform::Json base() {
        return {{"course_chapter_end_time", kClassStart + 5400},
                {"speaker_user_num", "13900000001"},
                {"auto_upstage", "2"}};
    }
};

TEST_F(ClassEditFormTest, FilledFromTheRecord) {
    auto record = base();
    record["course_chapter_encryption"] = 1;
    record["course_chapter_pwd"] = "abc123";
    record["auto_upstage"] = "1";
    record["assistant_users"] = {"13900000002", "13900000003", "13900000004", "13900000005"};
    auto form = editForm(storedClass(record));
    window->layoutIfNeeded();
    EXPECT_EQ(form->titleLB()->text(), "编辑课堂");
    EXPECT_EQ(form->titleLB()->frame().height(), 21);
    EXPECT_EQ(form->roomNameTF()->rightField()->text(), "物理课");
    EXPECT_EQ(form->teacherSpeak()->rightField()->text(), "13900000001");  // the record's speaker
    EXPECT_EQ(form->openTime()->rightField()->text(), "01月01日 08时00分");
    // The length is worked out from the two stored times: 5400 seconds are one hour and 30
    // minutes.
    EXPECT_EQ(form->lengthOfClass()->rightField()->text(), "01时30分");
    EXPECT_TRUE(form->pwdSwitchBtn()->isOn());
    EXPECT_FALSE(form->passwordTF()->isHidden());
    EXPECT_EQ(form->passwordTF()->text(), "abc123");
    EXPECT_EQ(form->passwordTF()->placeholder(), "请输入1-8位字母或数字");
    EXPECT_NEAR(form->openTime()->frame().y(), form->passwordTF()->frame().maxY() + 10, 0.01);
    EXPECT_FALSE(form->videoSwitchBtn()->isOn());
    // The record's 1 shows as off, and the switch cannot be moved when editing, so the stored
    // value is what goes back to the service.
    EXPECT_FALSE(form->videoSwitchBtn()->isEnabled());
    EXPECT_NEAR(form->topicLB()->frame().y(), form->videoSwitchBtn()->frame().maxY() + 10, 0.01);
    const auto& rows = form->addTeacherAssistant()->textViewList();
    // Four stored assistants must give four rows. The assertion also protects the access to
    // rows[3] below.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3]->text(), "13900000005");
    // No prompts; the value fields take no typing.
    EXPECT_EQ(form->roomNameTF()->rightField()->placeholder(), "");
    EXPECT_FALSE(form->openTime()->rightField()->typeText("x"));
    ViewSnapshot shot(*window, "edit-form-password");
    for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{
             form->titleLB(), form->roomNameTF()->rightField(), form->openTime()->rightField(),
             form->lengthOfClass()->rightField(), rows[3]})
        EXPECT_TRUE(shot.showsContent(*v));

    form->dismissViewController(false);
    // Without a speaker in the record, the editor's number stands in; lengths past a day and
    // classes without an end.
    struct Case {
        int64_t end;
        const char* shown;
    };
    // Hours are not wrapped at a day: 25 * 3600 + 600 seconds read 25时10分. An end of 0 means no
    // limit, whereas an end equal to the start is a real length of zero.
    for (const Case& c : {Case{kClassStart + 25 * 3600 + 600, "25时10分"}, Case{0, "不限时长"},
                          Case{kClassStart, "00时00分"}}) {
        auto r = base();
        r.erase("speaker_user_num");
        r["course_chapter_end_time"] = c.end;
        auto f = editForm(storedClass(r));
        EXPECT_EQ(f->lengthOfClass()->rightField()->text(), c.shown);
        EXPECT_EQ(f->teacherSpeak()->rightField()->text(), "13800000000");
        f->dismissViewController(false);
    }
}

// Times are sent as a start and an end, but the form keeps the length. Moving the start by 3600
// therefore moves the end to kClassStart + 3600 + 5400. Without a stored end, a length of two
// hours gives kClassStart + 7200, and with nothing picked the end stays 0.
TEST_F(ClassEditFormTest, BodiesAsTheServiceReceivesThem) {
    struct Case {
        const char* name;
        platform::Json record;  // over base()
        int32_t ishide;
        bool reduced;
        std::function<void(OVEditeCourseViewController&)> change;
        platform::Json sent;  // over bodyWith({})
    };
    // A paid class must keep encryption 4 and its price of 1230 even where the form has no rows to
    // show them, or saving an edited title would make it free. Only an explicit change alters
    // that: turning the password on replaces the price, and turning the price off opens the class.
    const Case cases[] = {
        {"password class unchanged",
         {{"course_chapter_encryption", 1}, {"course_chapter_pwd", "abc123"}},
         0,
         false,
         [](auto&) {},
         {{"encryption", 1}, {"pwd", "abc123"}}},
        {"paid class with the paid rows",
         {{"course_chapter_encryption", 4}, {"course_now_price", 1230}},
         1,
         false,
         [](auto& f) {
             // The stored price counts hundredths, so 1230 has to read 12.30 in the field.
             EXPECT_EQ(f.payTF()->text(), "12.30");
             EXPECT_FALSE(f.moneyLabel()->isHidden());
         },
         {{"encryption", 4}, {"original_price", 1230}, {"now_price", 1230}}},
        {"paid class, reduced variant (stays paid)",
         {{"course_chapter_encryption", 4}, {"course_now_price", 1230}},
         1,
         true,
         [](auto& f) { EXPECT_FALSE(f.hasPaidRows()); },
         {{"encryption", 4}, {"original_price", 1230}, {"now_price", 1230}}},
        {"paid class without function 1, password turned on",
         {{"course_chapter_encryption", 4}, {"course_now_price", 1230}},
         0,
         false,
         [](auto& f) { f.changeHasPwd(true), f.passwordTF()->setText("x9"); },
         {{"encryption", 1}, {"pwd", "x9"}}},
        {"paid class, price turned off",
         {{"course_chapter_encryption", 4}, {"course_now_price", 1230}},
         1,
         false,
         [](auto& f) { f.changePay(false); },
         {}},
        {"open class with the paid rows: switch off",
         {},
         1,
         false,
         [](auto& f) {
             // The paid rows are there but the class is free, so the switch must start off and the
             // price field must stay hidden.
             EXPECT_FALSE(f.paySwitchBtn()->isOn());
             EXPECT_TRUE(f.payTF()->isHidden());
         },
         {}},
        {"new start only",
         {},
         0,
         false,
         [](auto& f) { f.startPicked(kClassStart + 3600); },
         {{"start_time", kClassStart + 3600}, {"end_time", kClassStart + 3600 + 5400}}},
        {"no end, 2 hours picked",
         {{"course_chapter_end_time", 0}},
         0,
         false,
         [](auto& f) { f.lengthPicked(true, "02时"), f.lengthPicked(false, "00分"); },
         {{"end_time", kClassStart + 7200}}},
        {"no end, nothing picked",
         {{"course_chapter_end_time", 0}},
         0,
         false,
         [](auto&) {},
         {{"end_time", 0}}},
        {"不限时长 picked with 30 minutes",
         {},
         0,
         false,
         [](auto& f) { f.lengthPicked(false, "30分"), f.lengthPicked(true, "不限时长"); },
         {{"end_time", 0}}},
        {"auto stage 1", {{"auto_upstage", "1"}}, 0, false, [](auto&) {}, {{"auto_upstage", 1}}},
        {"assistants",
         {{"assistant_users", {"13900000005"}}},
         0,
         false,
         [](auto& f) {
             // Row 0 already holds the record's assistant. The new number goes into row 1 and must
             // follow it in the list that is sent.
             f.addTeacherAssistant()->addTextView();
             f.addTeacherAssistant()->textViewList()[1]->setText("13900000002");
         },
         {{"assistant_user_list", {"13900000005", "13900000002"}}}},
    };
    for (const auto& c : cases) {
        // Written in every pass, because the shared flag would otherwise keep the value of the
        // previous case.
        OVChangeLogoManager::shareInstance().setIsChange(c.reduced);
        auto record = base();
        // The case's keys replace those of base before the class is stored, so the form and the
        // service start from the same data.
        for (const auto& [key, value] : c.record.items()) record[key] = value;
        auto form = editForm(storedClass(record), c.ishide);
        c.change(*form);
        ASSERT_TRUE(press(*form, kUpdate)) << c.name;
        EXPECT_EQ(byKey(api.server().requestsTo(kUpdate).back().json().value_or(platform::Json())),
                  byKey(bodyWith(c.sent)))
            << c.name;
        // A successful edit closes the form, which also leaves the root free to present the next
        // one.
        EXPECT_EQ(root->presentedViewController(), nullptr) << c.name;
    }
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"房间编辑成功"});
    // One event per case: each success asks for exactly one refresh.
    EXPECT_EQ(events.size(), std::size(cases));
    // The service's table holds the last change (every case edits class 25).
    auto stored = api.classes(api.account().userId);
    // The assertion keeps front() from being called on an empty list.
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.front()["assistant_users"], platform::Json({"13900000005", "13900000002"}));
}

TEST_F(ClassEditFormTest, ChecksAndRefusals) {
    // The second argument brings in the paid rows, which the price check below needs.
    auto form = editForm(storedClass(base()), 1);
    form->roomNameTF()->rightField()->setText("");
    EXPECT_FALSE(press(*form, kUpdate));
    // This form words its checks differently from the create form: 房间名称 here against 课堂名称 there,
    // and 请输入价格 for a price of zero.
    EXPECT_EQ(texts(*form->view()), std::vector<std::string>{"请输入房间名称"});
    form->roomNameTF()->rightField()->setText("物理课");
    form->changePay(true);
    // Entering and leaving the empty field is enough to write 0.00, which the button must then
    // refuse like a missing price.
    form->payTF()->becomeFirstResponder();
    form->payTF()->resignFirstResponder();  // an emptied price reads 0.00
    EXPECT_EQ(form->payTF()->text(), "0.00");
    EXPECT_FALSE(press(*form, kUpdate));
    EXPECT_EQ(texts(*form->view()), std::vector<std::string>{"请输入价格"});
    // With the price turned off its check no longer applies, so the next press gets as far as the
    // service.
    form->changePay(false);

    api.setClassAnswer({Api::ClassAnswer::Kind::Refuse, 2, "无权编辑"});
    ASSERT_TRUE(press(*form, kUpdate));
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"无权编辑"});
    // A connection that breaks off must be handled like a refusal: the form stays open, keeps its
    // entries, and its button works again.
    api.setClassAnswer({Api::ClassAnswer::Kind::Cut, 0, ""});
    ASSERT_TRUE(press(*form, kUpdate));
    EXPECT_EQ(root->presentedViewController(), form);
    EXPECT_TRUE(form->creatBtn()->isEnabled());
    EXPECT_EQ(form->roomNameTF()->rightField()->text(), "物理课");
    EXPECT_TRUE(events.empty());
    // The record is only read; the service's class is unchanged.
    EXPECT_EQ(api.classes(api.account().userId).back()["course_chapter_title"], "物理课");

    // A class the account does not have is refused by the service.
    api.setClassAnswer({});
    auto other = base();
    auto model = storedClass(other);
    // The model is changed after the class was stored under 25, so the request names a class that
    // the account's table lacks.
    model.room_id = "999";
    auto unknown = editForm(model);
    ASSERT_TRUE(press(*unknown, kUpdate));
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"课程不存在"});

    // An id that is no whole number is refused here, never sent as 0.
    for (const char* id : {"25a", "", "2.5"}) {
        auto odd = storedClass(base());
        odd.room_id = id;
        auto form2 = editForm(odd);
        EXPECT_FALSE(press(*form2, kUpdate)) << id;
        EXPECT_EQ(texts(*form2->view()), std::vector<std::string>{"课程不存在"}) << id;
        EXPECT_TRUE(form2->creatBtn()->isEnabled()) << id;
    }
}

}  // namespace
}  // namespace orvi::test
