// The texts a new user reads from the guide to a class and a payment, in both languages: where a
// screen looks its text up, the English strings table gives it; where a screen shows its text as
// written (the guide, the version line, the agreement, the class row's own texts, the coin words,
// the payment-method row, the live library's evaluation), it stays Chinese in English too.
#include "app/payments/OVUserBalance.h"
#include "app/payments/OVWXPaymentCell.h"
#include "app/payments/UISixBtnView.h"
#include "app/rooms/OVV53RoomCell.h"
#include "app/shell/Login4ViewController.h"
#include "app/shell/OVGuideViewController.h"
#include "app/shell/Regist4ViewController.h"
#include "live/tools/OVCourseEvaluationView.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "ui/controls/OVCountDownButton.h"
#include "ui/popups/OVButton.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace orvi::test {
namespace {

std::string title(const platform::Button& button) {
    return button.titleForState(platform::ControlStateNormal).value_or("");
}

template <typename Screen>
std::shared_ptr<Screen> loaded() {
    auto screen = std::make_shared<Screen>();
    screen->view();
    return screen;
}

// A lesson of an hour and a half not begun yet, of which the user is a student.
std::shared_ptr<OVV53RoomCell> studentRow() {
    OVRoomModel room;
    room.course_chapter_title = "Lesson 1";
    room.room_alias = "S3101";
    room.speaker_user_name = "Teacher";
    room.role = "2";
    room.course_chapter_start_time = 4102444800;  // 2100-01-01
    room.course_chapter_end_time = room.course_chapter_start_time + 5400;
    auto cell = OVV53RoomCell::create();
    cell->setModel(room);
    return cell;
}

struct Shown {
    const char* what;
    std::function<std::string()> text;  // builds the view in the language set, reads the text
    const char* chinese;
    const char* english;  // the same as `chinese` where the screen shows its text as written
};

class LanguageTextsTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::UserDefaults::standardUserDefaults().removeObjectForKey("appLanguage");
    }
};

TEST_F(LanguageTextsTest, LookedUpTextsFollowTheLanguageAndWrittenOnesStay) {
    const Shown shown[] = {
        {"guide's button", [] { return title(*loaded<OVGuideViewController>()->goonButton()); }, "立即体验",
         "立即体验"},
        {"sign-in's button", [] { return title(*loaded<Login4ViewController>()->loginBtn()); }, "登 录",
         "Sign in"},
        {"sign-in's version line", [] { return loaded<Login4ViewController>()->versionLabel()->text(); },
         "版本: V1.0.0", "版本: V1.0.0"},
        {"registration's button", [] { return title(*loaded<Regist4ViewController>()->registBtn()); },
         "注 册", "Sign up"},
        {"registration's code button", [] { return title(*loaded<Regist4ViewController>()->codeBtn()); },
         "获取验证码", "Get code"},
        {"registration's agreement line",
         [] { return loaded<Regist4ViewController>()->userAgreementLB()->text(); }, "点击注册,即表示你已",
         "点击注册,即表示你已"},
        {"registration's agreement",
         [] { return title(*loaded<Regist4ViewController>()->userAgreementBtn()); },
         "阅读并同意《知舟用户协议》", "阅读并同意《知舟用户协议》"},
        {"class row's speaker", [] { return studentRow()->speakerName()->text(); }, "主讲: Teacher",
         "主讲: Teacher"},
        {"class row's state", [] { return studentRow()->startLb()->text(); }, "未开始", "未开始"},
        {"class row's role", [] { return studentRow()->userTypeLabel()->text(); }, "角色:学生", "角色:学生"},
        {"class row's length", [] { return studentRow()->dateTime()->text().substr(16); }, " (1小时30分钟)",
         " (1h 30min)"},
        {"class row's tool button", [] { return title(*studentRow()->toolBtn()); }, "管理", "管理"},
        {"class row's recordings button", [] { return title(*studentRow()->recordBtn()); }, "回放", "回放"},
        {"payment-method row's head", [] { return OVWXPaymentCell().methodLB()->text(); }, "选择支付方式",
         "选择支付方式"},
        {"payment-method row's balance", [] { return OVWXPaymentCell().wxImg()->text(); }, "账户余额：",
         "账户余额："},
        {"coin unit", [] { return std::string(orvi::kCoinUnit); }, "币", "币"},
        {"top-up's first pack", [] { return UISixBtnView::packTitle(0); }, "12.6欧维豆\n(¥ 18)",
         "12.6欧维豆\n(¥ 18)"},
        {"class evaluation's title", [] { return OVCourseEvaluationView::create()->titleLB()->text(); },
         "课堂评价", "课堂评价"},
    };
    for (const char* language : {"zh-Hans", "en"}) {
        platform::UserDefaults::standardUserDefaults().setObject(language, "appLanguage");
        const bool english = std::string(language) == "en";
        for (const auto& s : shown)
            EXPECT_EQ(s.text(), english ? s.english : s.chinese) << s.what << " in " << language;
    }
}

}  // namespace
}  // namespace orvi::test
