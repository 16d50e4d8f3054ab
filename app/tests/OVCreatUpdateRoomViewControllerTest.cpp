// The class form against the loopback API: the checks in order, the switches, the pickers' texts,
// the exact bodies the service receives, the reply (only errorcode 0 succeeds), and pictures.
#include "app/tests/RoomsTestSupport.h"
#include "ui/popups/OVDataPickerView.h"
#include "ui/popups/OVlengthOfClassTimePickerView.h"
#include "ui/tests/ViewSnapshot.h"

namespace orvi::test {
namespace {

// Drives the class form as a user would, through fields, switches and picker callbacks, and judges
// it by the request body, the messages and the state left behind. Each pass usually creates a
// form, fills it with fillValid, applies the case's change and presses the create button. A failed
// check puts its text in the form's own view and sends nothing, while the outcome of a request is
// read from the window. Forms are dismissed without animation before the next one is presented,
// and the shared variant flag has to be set before a form is created.
constexpr const char* kCreate = loopback::ApiService::kCreateClassPath;

using ClassForm = OVCreatUpdateRoomViewController;

// Fills every entry that the checks ask for.
void fillValid(ClassForm& form) {
    form.roomNameTF()->rightField()->setText("物理课");
    // The fraction has to be dropped on the way: the bodies below expect a start_time of exactly
    // kClassStart.
    form.startPicked(kClassStart + 0.7);
}

TEST_F(ClassFormTest, ChecksInOrderWithTheirTextsAndFocus) {
    struct Case {
        const char* name;
        std::function<void(ClassForm&)> set;
        const char* text;
        std::function<std::shared_ptr<platform::View>(ClassForm&)> focus;  // null: none
    };
    auto nameField = [](ClassForm& f) -> std::shared_ptr<platform::View> {
        return f.roomNameTF()->rightField();
    };
    auto password = [](ClassForm& f) -> std::shared_ptr<platform::View> { return f.passwordTF(); };
    auto price = [](ClassForm& f) -> std::shared_ptr<platform::View> { return f.payTF(); };
    // Builds a setter that differs in the price text alone. The price switch is turned on first,
    // because an entry behind a switch that is off takes no part in the checks.
    auto pricing = [](const char* text) {
        return [text](ClassForm& f) {
            fillValid(f);
            f.changePay(true);
            f.payTF()->setText(text);
        };
    };
    // Each case leaves one entry wrong and the rest acceptable, so the single text expected can
    // come from one check alone. An empty or zero price gets one text; a price that cannot be
    // read, or lies above 50000, gets another.
    const Case cases[] = {
        {"no title (start picked)", [](ClassForm& f) { f.startPicked(kClassStart); }, "请输入课堂名称",
         nameField},
        {"emoji title",
         [](ClassForm& f) { fillValid(f), f.roomNameTF()->rightField()->setText("课\xF0\x9F\x98\x80"); },
         "请输入正确的课堂名称", nameField},
        {"password empty", [](ClassForm& f) { fillValid(f), f.changeHasPwd(true); }, "请输入1-8位数字或字母",
         password},
        {"password with _",
         [](ClassForm& f) { fillValid(f), f.changeHasPwd(true), f.passwordTF()->setText("ab_1"); },
         "请输入1-8位数字或字母", password},
        {"price empty", pricing(""), "请输入正确价格", price},
        {"price 0.00", pricing("0.00"), "请输入正确价格", price},
        {"price 1e9", pricing("1e9"), "请输入有效金额", price},
        {"price 12.345", pricing("12.345"), "请输入有效金额", price},
        {"price -1", pricing("-1"), "请输入有效金额", price},
        {"price letters", pricing("abc"), "请输入有效金额", price},
        {"price above the cap", pricing("50000.01"), "请输入有效金额", price},
        {"no start", [](ClassForm& f) { f.roomNameTF()->rightField()->setText("物理课"); }, "开课时间",
         nullptr},
        {"assistant 1234",
         [](ClassForm& f) {
             fillValid(f);
             // The first assistant row stays empty and the bad number goes into the second. The
             // focus must therefore land on row 1, which shows that an empty row is passed over
             // and not refused.
             f.addTeacherAssistant()->addTextView();
             f.addTeacherAssistant()->textViewList()[1]->setText("1234");
         },
         "请输入正确的手机号",
         [](ClassForm& f) -> std::shared_ptr<platform::View> {
             return f.addTeacherAssistant()->textViewList()[1];
         }},
        {"assistant of 11 digits not starting with 1",
         [](ClassForm& f) {
             fillValid(f), f.addTeacherAssistant()->textViewList()[0]->setText("23800000000");
         },
         "请输入正确的手机号",
         [](ClassForm& f) -> std::shared_ptr<platform::View> {
             return f.addTeacherAssistant()->textViewList()[0];
         }},
    };
    for (const auto& c : cases) {
        auto form = createForm(1);
        c.set(*form);
        EXPECT_FALSE(press(*form, kCreate)) << c.name;
        // The whole list of texts is compared, so a second message from a later check would fail
        // the case as well.
        EXPECT_EQ(texts(*form->view()), std::vector<std::string>{c.text}) << c.name;
        if (c.focus) {
            EXPECT_TRUE(c.focus(*form)->isFirstResponder()) << c.name;
        }
        // Without animation the form is gone at once, and the next pass can present its own from
        // the same root.
        form->dismissViewController(false);
    }
}

TEST_F(ClassFormTest, SwitchesExcludeEachOther) {
    auto form = createForm(1);
    form->changePay(true);
    EXPECT_TRUE(form->payShow());
    EXPECT_FALSE(form->payTF()->isHidden());
    EXPECT_FALSE(form->moneyLabel()->isHidden());
    // Frames follow the switches only after a layout pass, so one is forced before positions are
    // read.
    window->layoutIfNeeded();
    // The currency label sits over the price field's right end, the auto-stage row below the field.
    EXPECT_NEAR(form->moneyLabel()->frame().maxX(), form->paySwitchBtn()->frame().maxX(), 0.01);
    EXPECT_NEAR(form->moneyLabel()->frame().y(), form->paySwitchBtn()->frame().maxY() + 33, 0.01);
    EXPECT_NEAR(form->videoBtn()->frame().y(), form->payTF()->frame().maxY() + 15, 0.01);

    // toggle goes through the switch itself, whereas changePay above calls the form directly. Both
    // ways must end in the same state.
    form->pwdSwitchBtn()->toggle();  // the user turns the password on
    window->layoutIfNeeded();
    EXPECT_TRUE(form->pwdSwitchBtn()->isOn());
    // Turning the password on has to undo the price completely: its switch, its flag, its field
    // and its currency label. Otherwise both kinds of access could reach the body.
    EXPECT_FALSE(form->paySwitchBtn()->isOn());
    EXPECT_TRUE(form->passwordTFShow());
    EXPECT_FALSE(form->payShow());
    EXPECT_TRUE(form->moneyLabel()->isHidden());
    EXPECT_FALSE(form->passwordTF()->isHidden());
    EXPECT_NEAR(form->openTime()->frame().y(), form->passwordTF()->frame().maxY() + 10, 0.01);
    // With the price field hidden, the auto-stage row moves up to hang below the price row, while
    // the start row moves down below the password field that has just appeared.
    EXPECT_NEAR(form->videoBtn()->frame().y(), form->pay()->frame().maxY() + 15, 0.01);

    form->paySwitchBtn()->toggle();
    EXPECT_FALSE(form->pwdSwitchBtn()->isOn());
    EXPECT_FALSE(form->passwordTFShow());
    // A second toggle turns the price off and leaves both switches off, so the start row must
    // return to its place right below the password row.
    form->paySwitchBtn()->toggle();
    window->layoutIfNeeded();
    EXPECT_FALSE(form->payShow());
    EXPECT_TRUE(form->payTF()->isHidden());
    EXPECT_NEAR(form->openTime()->frame().y(), form->passTF()->frame().maxY() + 10, 0.01);

    // A password of nine characters is cut to eight while typing, with the message.
    form->changeHasPwd(true);
    // typeText still reports true although the ninth character is dropped: the field accepts the
    // typing and then shortens it. The message is worded 字母或数字 here, but 数字或字母 when the button
    // finds a bad password.
    EXPECT_TRUE(form->passwordTF()->typeText("abcdefghi"));
    EXPECT_EQ(form->passwordTF()->text(), "abcdefgh");
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"请输入1-8位字母或数字"});
}

// Two steps shape the price. A number above the cap is brought down to it, so 60000 ends as
// 50000.00, and the end of editing writes two decimals, so 7 becomes 7.00. Zero is raised to 0.01,
// an empty field becomes 0.00, and a text that does not parse, such as 12.345, is left as typed
// for the button's check to refuse.
TEST_F(ClassFormTest, PriceFieldWhileTypingAndWhenEditingEnds) {
    auto form = createForm(1);
    form->changePay(true);
    struct Case {
        const char* typed;
        const char* shown;
    };
    for (const Case& c :
         {Case{"60000", "50000.00"}, Case{"12.3", "12.30"}, Case{"0", "0.01"}, Case{"", "0.00"},
          Case{"7", "7.00"}, Case{"12.345", "12.345"}, Case{"1e9", "1e9"}}) {
        auto field = form->payTF();
        field->setText("");
        // The field must gain and then lose the focus, since the two decimals are written when
        // editing ends; setting the text alone would not show this.
        field->becomeFirstResponder();
        // For the empty case nothing is typed at all, so the field is entered and left without a
        // keystroke.
        if (*c.typed) field->typeText(c.typed);
        field->resignFirstResponder();
        EXPECT_EQ(field->text(), c.shown) << c.typed;
    }
    // Exact hundredths: digits with at most two decimals, at most 50000.
    const std::pair<const char*, std::optional<int64_t>> parsed[] = {
        {"12.3", 1230},
        {"12.30", 1230},
        {"0.01", 1},
        {"50000", 5000000},
        {"50000.01", std::nullopt},
        {"1e9", std::nullopt},
        {"12.345", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {".5", std::nullopt},
        {"5.", std::nullopt},
        {"0.1", 10},
        {"19.99", 1999},
    };
    // Whole hundredths avoid rounding: 19.99 times 100 in a double falls just below 1999 and would
    // be cut to 1998. A single decimal stands for tenths, so 0.1 gives 10 and 12.3 gives 1230. A
    // digit is required on both sides of the point, which rules out .5 and 5. alike.
    for (const auto& [text, value] : parsed)
        EXPECT_EQ(OVClassFormViewController::parsePriceHundredths(text), value) << text;
}

TEST_F(ClassFormTest, PickerTexts) {
    auto form = createForm();
    form->didBtnAction();
    // The pointer argument is never read; it only lets the compiler deduce which picker class to
    // look for. The search covers the window's direct subviews, because these pickers are placed
    // over the form and not inside it.
    auto shown = [&]<class T>(T*) {
        for (const auto& v : window->subviews())
            if (std::dynamic_pointer_cast<T>(v)) return true;
        return false;
    };
    EXPECT_TRUE(shown((OVDataPickerView*)nullptr));
    // The 59.9 loses its fraction but not its seconds: the row shows 08时00分 while the stored date
    // is still kClassStart + 59.
    form->startPicked(kClassStart + 59.9);
    EXPECT_EQ(form->openTime()->rightField()->text(), "01月01日 08时00分");
    EXPECT_EQ(form->startDate(), kClassStart + 59);

    struct Case {
        // The flag is true for a pick on the hour wheel and false for one on the minute wheel, in
        // the order the user makes them.
        std::vector<std::pair<bool, const char*>> picks;
        const char* shown;
        int64_t length;
    };
    // Minutes count only together with an hour: 30分 alone still means no limit, while 02时 and 30分
    // give 2 * 3600 + 30 * 60 = 9000 seconds. Picking 不限时长 as the hour cancels minutes picked
    // earlier.
    const Case cases[] = {
        {{}, "", 0},  // nothing picked: the prompt "不限时长", no length
        {{{false, "30分"}}, "不限时长", 0},
        {{{true, "02时"}}, "02时", 7200},
        {{{true, "02时"}, {false, "30分"}}, "02时30分", 9000},
        {{{true, "02时"}, {false, ""}}, "02时", 7200},
        {{{false, "05分"}, {true, "不限时长"}}, "不限时长", 0},
    };
    for (const auto& c : cases) {
        auto f = createForm();
        f->didAction();
        EXPECT_TRUE(shown((OVlengthOfClassTimePickerView*)nullptr));
        for (auto [hour, item] : c.picks) f->lengthPicked(hour, item);
        EXPECT_EQ(f->lengthOfClass()->rightField()->text(), c.shown);
        // The start is picked after the length here, and before it in the body cases further down.
        // Either order must give the same end time.
        f->startPicked(kClassStart);
        auto body = f->creatInfo();
        // The end is the start plus the length. Without a length it is 0 and not the start, so
        // that a class with no limit differs from one of zero length.
        EXPECT_EQ(body["end_time"], c.length ? kClassStart + c.length : 0) << c.shown;
        f->dismissViewController(false);
    }
}

TEST_F(ClassFormTest, BodiesAsTheServiceReceivesThem) {
    struct Case {
        const char* name;
        int32_t ishide;
        bool reduced;
        std::function<void(ClassForm&)> set;
        platform::Json expected;  // the keys that differ from the open class's
    };
    // What an untouched, valid form sends. The speaker is filled in without any typing,
    // join_end_time equals the start, and original_price and now_price carry the same amount. The
    // cases list just their differences from this.
    const platform::Json open = {
        {"title", "物理课"},
        {"original_price", 0},
        {"now_price", 0},
        {"type_id", 1},
        {"speaker_user_num", "13800000000"},
        {"assistant_user_list", platform::Json::array()},
        {"is_shared", 0},
        {"is_series", 0},
        {"encryption", 0},
        {"pwd", ""},
        {"start_time", kClassStart},
        {"end_time", 0},
        {"join_end_time", kClassStart},
        {"auto_upstage", 1},
        {"user_token", api.account().token},
        {"user_device", "device-1"},
    };
    // The encryption value tells which switch was on at the press: 0 for none, 1 for the password,
    // 4 for the price. Entries of a switch that is off must not reach the body, and the reduced
    // variant ignores changePay even with ishide 1.
    const Case cases[] = {
        {"open", 0, false, [](ClassForm&) {}, {}},
        {"password, video on stage, 1 h 30",
         0,
         false,
         [](ClassForm& f) {
             f.changeHasPwd(true);
             f.passwordTF()->setText("ab12");
             f.videoSwitchBtn()->setOn(true);
             // One hour and 30 minutes make 3600 + 1800 = 5400 seconds, which the expected
             // end_time adds to the start.
             f.lengthPicked(true, "01时");
             f.lengthPicked(false, "30分");
         },
         {{"encryption", 1}, {"pwd", "ab12"}, {"auto_upstage", 2}, {"end_time", kClassStart + 5400}}},
        {"paid 12.3",
         1,
         false,
         [](ClassForm& f) {
             f.changePay(true);
             // The price goes through a full edit: 12.3 is typed, the field turns it into 12.30,
             // and both price keys receive 12 * 100 + 30 = 1230.
             f.payTF()->becomeFirstResponder();
             f.payTF()->typeText("12.3");
             f.payTF()->resignFirstResponder();
         },
         {{"encryption", 4}, {"original_price", 1230}, {"now_price", 1230}}},
        {"price then password",
         1,
         false,
         [](ClassForm& f) {
             f.changePay(true);
             f.payTF()->setText("8.00");
             // This turns the price off again, so the 8.00 left in its field must not be sent;
             // both price keys keep the 0 of the open class.
             f.changeHasPwd(true);
             f.passwordTF()->setText("x1");
         },
         {{"encryption", 1}, {"pwd", "x1"}}},
        {"assistants valid and empty",
         0,
         false,
         [](ClassForm& f) {
             // The added row stays empty and must be left out of the list, not sent as an empty
             // number.
             f.addTeacherAssistant()->addTextView();
             f.addTeacherAssistant()->textViewList()[0]->setText("13900000005");
         },
         {{"assistant_user_list", {"13900000005"}}}},
        {"no hour, 30 minutes", 0, false, [](ClassForm& f) { f.lengthPicked(false, "30分"); }, {}},
        {"reduced variant: no paid rows though ishide 1",
         1,
         true,
         [](ClassForm& f) { f.changePay(true); },
         {}},
        {"speaker edited",
         0,
         false,
         [](ClassForm& f) { f.teacherSpeak()->rightField()->setText("13900000001"); },
         {{"speaker_user_num", "13900000001"}}},
    };
    for (const auto& c : cases) {
        // The flag lives in a shared instance and would carry over to the next case, so it is
        // written in every pass, before the form that depends on it is created. The last case
        // leaves it off for the form made after the loop.
        OVChangeLogoManager::shareInstance().setIsChange(c.reduced);
        auto form = createForm(c.ishide, 1);
        // The valid entries come first so that a case can overwrite them.
        fillValid(*form);
        c.set(*form);
        ASSERT_TRUE(press(*form, kCreate)) << c.name;
        // A fresh copy for each case keeps one case's keys out of the next one's expectation.
        platform::Json expected = open;
        for (const auto& [key, value] : c.expected.items()) expected[key] = value;
        EXPECT_EQ(byKey(lastBody(kCreate)), byKey(expected)) << c.name;
    }
    // Mode 0 and mode 1 send the same request; only the title differs.
    EXPECT_EQ(api.classes(api.account().userId).size(), std::size(cases));
    auto zero = createForm(0, 0);
    EXPECT_EQ(zero->titleLB()->text(), "创建直播课堂");
    fillValid(*zero);
    ASSERT_TRUE(press(*zero, kCreate));
    EXPECT_EQ(byKey(lastBody(kCreate)), byKey(open));
}

TEST_F(ClassFormTest, SuccessShowsTheTextClosesThenRefreshes) {
    auto form = createForm(0, 1);
    EXPECT_EQ(form->titleLB()->text(), "创建课堂");
    fillValid(*form);
    ASSERT_TRUE(press(*form, kCreate));
    // The form is already closed at this point, so its success text has to sit in the window to be
    // seen.
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"课堂创建成功"});
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(events, std::vector<std::string>{"roomRefesh"});
    // The progress indicator must be taken off the form's view even though the form is closing.
    EXPECT_TRUE(platform::ProgressHUD::HUDsForView(*form->view()).empty());
}

TEST_F(ClassFormTest, RefusedUnreadableAndFailedRequestsKeepTheForm) {
    platform::ScopedLogCapture logs;
    struct Case {
        const char* name;
        std::function<void()> script;
        // Null means that one message must still appear, but its wording is not pinned.
        const char* shown;  // in the window
    };
    // The first three cases let the service refuse with a code and a text of its own, which must
    // be shown word for word. The others replace the reply for the path with something that has no
    // usable errorcode. A missing code must not pass for success, even next to an errormsg of ok.
    const Case cases[] = {
        {"errorcode 2",
         [&] {
             api.setClassAnswer({Api::ClassAnswer::Kind::Refuse, 2, "课堂数量已达上限"});
         },
         "课堂数量已达上限"},
        {"errorcode 200002",
         [&] {
             api.setClassAnswer({Api::ClassAnswer::Kind::Refuse, 200002, "审核中"});
         },
         "审核中"},
        {"errorcode -100 (kept by the layer)",
         [&] {
             api.setClassAnswer({Api::ClassAnswer::Kind::Refuse, -100, "课程未购买"});
         },
         "课程未购买"},
        {"a list, not an object",
         [&] {
             api.server().on("POST", kCreate, loopback::Reply::json(platform::Json::array({1, 2})));
         },
         "网络异常"},
        {"errorcode of the wrong type (a refusal to the request layer)",
         [&] {
             api.server().on("POST", kCreate, loopback::Reply::json({{"errorcode", true}}));
         },
         nullptr},
        {"no errorcode",
         [&] {
             api.server().on("POST", kCreate, loopback::Reply::json({{"errormsg", "ok"}}));
         },
         "网络异常"},
        {"not JSON", [&] { api.server().on("POST", kCreate, loopback::Reply::text("<html>")); }, "网络异常"},
        {"cut connection",
         [&] {
             api.server().on("POST", kCreate, [](const loopback::RecordedRequest&) {
                 // Read whole, this reply would mean success. The padding gives the body enough
                 // length to be cut in the middle, so a connection that breaks off must not count
                 // as an errorcode of 0.
                 auto r = loopback::Reply::json({{"errorcode", 0}, {"padding", std::string(512, 'x')}});
                 r.dropMidBody = true;
                 return r;
             });
         },
         nullptr},
    };
    for (const auto& c : cases) {
        c.script();
        auto form = createForm(1);
        fillValid(*form);
        // The password is set as well, so that the checks below can tell a kept form from one that
        // was reset.
        form->changeHasPwd(true);
        form->passwordTF()->setText("abc");
        // The request must really go out here; otherwise a failed check could pass for a refused
        // request.
        ASSERT_TRUE(press(*form, kCreate)) << c.name;
        EXPECT_EQ(root->presentedViewController(), form) << c.name;
        // The button has to be usable again, or the user could not retry with the entries that
        // were kept.
        EXPECT_TRUE(form->creatBtn()->isEnabled()) << c.name;
        EXPECT_TRUE(platform::ProgressHUD::HUDsForView(*form->view()).empty()) << c.name;
        EXPECT_EQ(form->roomNameTF()->rightField()->text(), "物理课");
        EXPECT_EQ(form->passwordTF()->text(), "abc");
        EXPECT_TRUE(form->pwdSwitchBtn()->isOn());
        auto shown = windowTexts();
        // The assertion stops the test before shown[0] is read from an empty list.
        ASSERT_EQ(shown.size(), 1u) << c.name;
        if (c.shown) {
            EXPECT_EQ(shown[0], c.shown) << c.name;
        }
        form->dismissViewController(false);
    }
    // No case may announce a new class, since listeners would then reload for nothing.
    EXPECT_TRUE(events.empty());
}

TEST_F(ClassFormTest, GeometryAndPictures) {
    for (const char* device : {"iPhone10,3", "iPhone9,1"}) {
        // The title bar's height depends on the device model, 88 points for the first and 64 for
        // the second, so the model is set before the form exists. The second one stays in force
        // for the pictures below.
        platform::Device::current().setModelIdentifier(device);
        auto form = createForm(1);
        window->layoutIfNeeded();
        EXPECT_EQ(form->titleView()->frame().height(), std::string(device) == "iPhone10,3" ? 88 : 64);
        form->dismissViewController(false);
    }
    struct Shot {
        const char* name;
        int32_t ishide;
        std::function<void(ClassForm&)> set;
    };
    const Shot shots[] = {
        {"class-form-paid", 1,
         [](ClassForm& f) {
             fillValid(f);
             f.changePay(true);
             f.payTF()->setText("12.30");
             f.addTeacherAssistant()->textViewList()[0]->setText("13900000005");
         }},
        {"class-form-password", 0,
         [](ClassForm& f) {
             fillValid(f);
             f.changeHasPwd(true);
             f.passwordTF()->setText("abc123");
             f.lengthPicked(true, "01时");
             f.lengthPicked(false, "30分");
         }},
        {"class-form-start-picker", 1, [](ClassForm& f) { f.didBtnAction(); }},
        {"class-form-length-picker", 0, [](ClassForm& f) { f.didAction(); }},
    };
    for (const auto& s : shots) {
        auto form = createForm(s.ishide, 1);
        s.set(*form);
        window->layoutIfNeeded();
        loopback::settle(0.4);  // the pop-ups' slide
        ViewSnapshot shot(*window, s.name);
        // Rows keep 10 points free on both sides, so on a window 375 wide they start at 10 and are
        // 355 wide.
        const double left = 10, width = window->frame().width() - 20;
        for (const auto& row : std::initializer_list<std::shared_ptr<platform::View>>{
                 form->roomNameTF(), form->teacherSpeak(), form->passTF(), form->openTime(),
                 form->lengthOfClass(), form->videoBtn()}) {
            EXPECT_EQ(row->frame().height(), 44) << s.name;
            EXPECT_EQ(row->frame().x(), left);
            EXPECT_EQ(row->frame().width(), width);
        }
        EXPECT_NEAR(form->roomNameTF()->frame().y(), form->titleView()->frame().maxY() + 16, 0.01);
        EXPECT_NEAR(form->teacherSpeak()->frame().y(), form->roomNameTF()->frame().maxY() + 10, 0.01);
        EXPECT_NEAR(form->lengthOfClass()->frame().y(), form->openTime()->frame().maxY() + 10, 0.01);
        for (const auto& sw : {form->pwdSwitchBtn(), form->videoSwitchBtn()}) {
            EXPECT_EQ(sw->frame().size, (platform::Size{51, 31}));
            // A switch ends at the window's width less 20, for example at 355 on a window 375
            // wide.
            EXPECT_NEAR(sw->frame().maxX(), width, 0.01);
        }
        EXPECT_NEAR(form->creatBtn()->frame().y(), form->topicLB()->frame().maxY() + 13, 0.01);
        // An open picker may cover the form's rows, so the pixels of the rows are checked only in
        // the two pictures without one.
        if (std::string(s.name).find("picker") == std::string::npos) {
            for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{
                     form->titleLB(), form->roomNameTF()->leftL(), form->roomNameTF()->rightField(),
                     form->teacherSpeak()->rightField(), form->openTime()->rightField(), form->topicLB(),
                     form->creatBtn()})
                EXPECT_TRUE(shot.showsContent(*v)) << s.name;
        }
        form->dismissViewController(false);
        // The list is copied first, because removing a view changes the window's own list during
        // the loop. A picker left behind would show up in the next picture.
        auto shownViews = window->subviews();
        for (auto& v : shownViews)
            if (v != root->view()) v->removeFromSuperview();
    }
}

}  // namespace
}  // namespace orvi::test

namespace orvi::test {
namespace {

TEST_F(ClassFormTest, SessionOffAndTheBackButton) {
    std::vector<std::string> posted;
    // The handler refers to the local list above and the notification centre outlives this test,
    // so the observer has to be removed before the test ends. A notification without an object is
    // recorded as (none), which is what the form is expected to post.
    auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
        "NotificationOnSessionOff", {}, nullptr,
        [&](const platform::Notification& n) { posted.push_back(n.object.text().value_or("(none)")); });
    auto form = createForm();
    form->onSessionOff();
    EXPECT_EQ(posted, std::vector<std::string>{"(none)"});
    platform::touch::tap(*form->backBtn());
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Leaving by the back button creates nothing, so in contrast to a successful request it must
    // not ask for a refresh.
    EXPECT_TRUE(events.empty());
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

}  // namespace
}  // namespace orvi::test
