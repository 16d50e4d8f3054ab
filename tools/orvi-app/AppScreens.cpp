// The app's part of the host: its delegate, its reduced-variant switch and the screens a walk may
// push by class name.
#include "app/common/OVBaseViewController.h"
#include "app/common/OVChangeLogoManager.h"
#include "app/common/OVWebViewController.h"
#include "app/home/OVBaseShareViewController.h"
#include "app/home/OVCalendarScheduleViewController.h"
#include "app/home/OVClassFestivalManagerViewController.h"
#include "app/home/OVCourseDetailsViewController.h"
#include "app/home/OVLCViewController.h"
#include "app/home/OVNewRoomViewController.h"
#include "app/home/OVRecommendView.h"
#include "app/home/OVSearchViewController.h"
#include "app/home/OVTeacherDetailH5VC.h"
#include "app/home/OVV53RoomViewController.h"
#include "app/payments/OVBalanceTableViewController.h"
#include "app/payments/OVPaymentDetailControllerViewController.h"
#include "app/payments/OVPaymentDetailViewController.h"
#include "app/payments/OVPaymentSuccessController.h"
#include "app/payments/OVRechargeProcessViewController.h"
#include "app/payments/OVRechargeViewController.h"
#include "app/profile/MineSettingAboutController.h"
#include "app/profile/OVAuditFailureViewController.h"
#include "app/profile/OVAuditViewController.h"
#include "app/profile/OVChangeHeadImageViewController.h"
#include "app/profile/OVChangeNicknameViewController.h"
#include "app/profile/OVEditPerAndinsViewController.h"
#include "app/profile/OVEditPersonalAndInstitutionViewController.h"
#include "app/profile/OVFeedbackViewController.h"
#include "app/profile/OVMySettingViewController.h"
#include "app/profile/OVMyViewController.h"
#include "app/profile/OVPersonalAndInstitutionViewController.h"
#include "app/profile/OVPersonalProfileViewController.h"
#include "app/profile/OVResetPasswordViewController.h"
#include "app/profile/OVSettingLanguageController.h"
#include "app/profile/OvAuditMessageViewController.h"
#include "app/rooms/OVCreatUpdateRoomViewController.h"
#include "app/rooms/OVEditeCourseViewController.h"
#include "app/rooms/OVRecordingManagerViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/Find4ViewController.h"
#include "app/shell/Login4ViewController.h"
#include "app/shell/OVBindingPhoneNumberController.h"
#include "app/shell/OVGuideViewController.h"
#include "app/shell/Regist4ViewController.h"
#include "platform/core/RunLoop.h"
#include "tools/orvi-app/AppRegistry.h"

#include <memory>

namespace orvi::app {

namespace {

// An integer of a walk's arguments; 0 when absent or no integer.
int64_t integerArgument(const platform::Json& arguments, const char* key) {
    auto it = arguments.find(key);
    return it != arguments.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

template <class T>
void screen(const char* name) {
    registerScreen(name, [] { return std::make_shared<T>(); });
}

// Home and courses: the demo courses of orvi-loopback, as the service's course records.
platform::Json homeDemoCourse(const char* kind) {
    const std::string k = kind;
    if (k == "paid")
        return {{"course_id", 3003},
                {"course_code", "paid-course"},
                {"course_title", "Paid course"},
                {"course_now_price", 990},
                {"ordered", 0},
                {"role", "2"}};
    if (k == "series")
        return {{"course_id", 3001},
                {"course_code", "series-course"},
                {"course_title", "Series course"},
                {"course_is_series", 1},
                {"course_chapter_num", 3},
                {"ordered", 1},
                {"role", "2"}};
    return {{"course_id", 3002},
            {"course_code", "free-course"},
            {"course_title", "Free course"},
            {"course_now_price", 0},
            {"ordered", 0},
            {"role", "2"}};
}

// The first lesson of the demo series, as a class row gives it to the poster screen.
platform::Json homeDemoLesson() {
    return {{"course_chapter_id", 3101},
            {"course_chapter_alias", "S3101"},
            {"course_chapter_title", "Lesson 1"},
            {"course_id", 3001},
            {"course_title", "Series course"},
            {"course_is_series", 1},
            {"course_chapter_num", 1},
            {"speaker_user_name", "Teacher"},
            {"course_introduce", "Three lessons"},
            {"course_chapter_start_time", 1798761600},
            {"course_chapter_end_time", 1798765200}};
}

// <!-- recommendation screen -->
// The recommendation page laid over a screen of its own, as the learning-centre tab would lay it
// over its view (nothing in the app shows it yet): presented, the screen goes once the view is
// gone, closed by the page ("完成", which runs the view's block) or by its close button.
class RecommendScreen : public platform::ViewController {
public:
    void viewDidLoad() override {
        ViewController::viewDidLoad();
        view()->setBackgroundColor(platform::Color::white());
        auto holder = std::make_shared<Holder>();
        std::weak_ptr<platform::ViewController> weak = weak_from_this();
        holder->emptied = [weak] {
            platform::RunLoop::main().post([weak] {
                if (auto self = weak.lock()) self->dismissViewController(true);
            });
        };
        view()->addSubview(holder);
        holder->makeConstraints([&](platform::ConstraintMaker& make) {
            make.left().right().bottom().equalTo(*view());
            make.top().equalTo(*view()).offset(44);  // below the status bar
        });
        recommend_ = OVRecommendView::create();
        recommend_->block = [] {};  // the list under it would reload here
        holder->addSubview(recommend_);
        recommend_->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(*holder); });
    }

private:
    struct Holder : platform::View {
        std::function<void()> emptied;
        void willRemoveSubview(platform::View& subview) override {
            View::willRemoveSubview(subview);
            if (emptied) emptied();
        }
    };
    std::shared_ptr<OVRecommendView> recommend_;
};
// <!-- end recommendation screen -->

}  // namespace

void registerAppScreens() {
    setLauncher([] { return std::make_shared<AppDelegate>(); });
    setReducedVariantSwitch([](bool on) { OVChangeLogoManager::shareInstance().setIsChange(on); });

    screen<OVSettingLanguageController>("OVSettingLanguageController");
    screen<Login4ViewController>("Login4ViewController");
    screen<OVBaseViewController>("OVBaseViewController");
    screen<OVGuideViewController>("OVGuideViewController");
    screen<Regist4ViewController>("Regist4ViewController");
    screen<Find4ViewController>("Find4ViewController");
    screen<OVV53RoomViewController>("OVV53RoomViewController");
    screen<OVLCViewController>("OVLCViewController");
    screen<OVMyViewController>("OVMyViewController");
    screen<OVRecordingManagerViewController>("OVRecordingManagerViewController");

    // Profile and certification.
    screen<OVPersonalAndInstitutionViewController>("OVPersonalAndInstitutionViewController");
    screen<OVEditPerAndinsViewController>("OVEditPerAndinsViewController");
    screen<OVAuditViewController>("OVAuditViewController");
    screen<OVFeedbackViewController>("OVFeedbackViewController");

    // Rooms: the class forms, set up as their openers do ({"creatUpdateStyle", "ishide"}; the
    // edit form's "room" is the class record in the service's keys).
    screen<OVCreatUpdateRoomViewController>("OVCreatUpdateRoomViewController");
    screen<OVEditeCourseViewController>("OVEditeCourseViewController");
    registerScreenSetup("OVCreatUpdateRoomViewController",
                        [](platform::ViewController& vc, const platform::Json& j) -> platform::OpStatus {
                            auto& form = static_cast<OVCreatUpdateRoomViewController&>(vc);
                            form.setCreatUpdateStyle(integerArgument(j, "creatUpdateStyle"));
                            form.ishide = static_cast<int32_t>(integerArgument(j, "ishide"));
                            return platform::OpStatus::success();
                        });
    registerScreenSetup("OVEditeCourseViewController",
                        [](platform::ViewController& vc, const platform::Json& j) -> platform::OpStatus {
                            auto& form = static_cast<OVEditeCourseViewController&>(vc);
                            auto room =
                                j.contains("room") ? OVRoomModel::modelWithJSON(j["room"]) : std::nullopt;
                            if (!room) return platform::OpStatus::failure("needs \"room\", a class record");
                            form.roomModel = room;
                            form.ishide = static_cast<int32_t>(integerArgument(j, "ishide"));
                            return platform::OpStatus::success();
                        });

    // Shell, registration and WeChat: the phone binding, handed the WeChat user as the sign-in
    // screen does ({"nickName", "userUnionid"}).
    screen<OVBindingPhoneNumberController>("OVBindingPhoneNumberController");
    registerScreenSetup("OVBindingPhoneNumberController",
                        [](platform::ViewController& vc, const platform::Json& j) -> platform::OpStatus {
                            auto& binding = static_cast<OVBindingPhoneNumberController&>(vc);
                            binding.setNickName(j.value("nickName", ""));
                            binding.setUserUnionid(j.value("userUnionid", ""));
                            return platform::OpStatus::success();
                        });

    // Home and courses: the course page of each demo course ("OVCourseDetailsViewController" is the
    // free one, opened from a home page), the series' chapter list (from the home tab) and the
    // poster screen of its first lesson; presented with a JSON "room" (a class record), the poster
    // screen shares that class instead.
    registerScreen("OVCourseDetailsViewController", [] {
        auto page = std::make_shared<OVCourseDetailsViewController>();
        page->model = OVRoomModel::modelWithJSON(homeDemoCourse("free"));
        page->hasPaper = true;
        return page;
    });
    registerScreen("OVCourseDetailsViewController.paid", [] {
        auto page = std::make_shared<OVCourseDetailsViewController>();
        page->model = OVRoomModel::modelWithJSON(homeDemoCourse("paid"));
        return page;
    });
    registerScreen("OVCourseDetailsViewController.series", [] {
        auto page = std::make_shared<OVCourseDetailsViewController>();
        page->model = OVRoomModel::modelWithJSON(homeDemoCourse("series"));
        return page;
    });
    registerScreen("OVClassFestivalManagerViewController", [] {
        auto list = std::make_shared<OVClassFestivalManagerViewController>();
        list->model = OVRoomModel::modelWithJSON(homeDemoCourse("series"));
        return list;
    });
    registerScreen("OVBaseShareViewController", [] {
        auto poster = std::make_shared<OVBaseShareViewController>();
        if (auto lesson = OVRoomModel::modelWithJSON(homeDemoLesson())) poster->setModel(*lesson);
        return poster;
    });
    registerScreenSetup("OVBaseShareViewController",
                        [](platform::ViewController& vc, const platform::Json& j) -> platform::OpStatus {
                            auto room =
                                j.contains("room") ? OVRoomModel::modelWithJSON(j["room"]) : std::nullopt;
                            if (!room) return platform::OpStatus::failure("needs \"room\", a class record");
                            static_cast<OVBaseShareViewController&>(vc).setModel(*room);
                            return platform::OpStatus::success();
                        });

    // Profile and certification, part 2: the refused page, the details page and the second form,
    // which is opened as an opener would (its record and categories loaded; its own set-up loads
    // neither).
    screen<OVAuditFailureViewController>("OVAuditFailureViewController");
    screen<OvAuditMessageViewController>("OvAuditMessageViewController");
    registerScreen("OVEditPersonalAndInstitutionViewController", [] {
        auto form = std::make_shared<OVEditPersonalAndInstitutionViewController>();
        form->view();
        form->cataLogData();
        form->catalogQueryData();
        return form;
    });

    // Shell, settings: the password change, the settings, the about page and the web page screen,
    // which loads {"url"} when one is given.
    screen<OVResetPasswordViewController>("OVResetPasswordViewController");
    screen<OVMySettingViewController>("OVMySettingViewController");
    screen<MineSettingAboutController>("MineSettingAboutController");
    screen<OVWebViewController>("OVWebViewController");
    registerScreenSetup("OVWebViewController",
                        [](platform::ViewController& vc, const platform::Json& j) -> platform::OpStatus {
                            static_cast<OVWebViewController&>(vc).loadURL(j.value("url", ""));
                            return platform::OpStatus::success();
                        });

    // Rooms, part 2: the screens the home tab opens that are still shells (the search screen).
    screen<OVSearchViewController>("OVSearchViewController");

    // Home and courses, part 2: the demo teacher's home page (20001, as the service lists it) and
    // the timetable screen.
    registerScreen("OVTeacherDetailH5VC", [] {
        auto page = std::make_shared<OVTeacherDetailH5VC>();
        if (auto teacher = OVHomePageModel::modelWithJSON({{"home_page_name", "Teacher"},
                                                           {"user_id", "20001"},
                                                           {"type", "1"},
                                                           {"user_info", "The demo teacher"},
                                                           {"count_course", "3"}}))
            page->setModel(*teacher);
        return page;
    });
    screen<OVCalendarScheduleViewController>("OVCalendarScheduleViewController");
    // The recommendation page over a screen of its own ("present OVRecommendView").
    screen<RecommendScreen>("OVRecommendView");

    // Rooms, part 4: the calendar class list (nothing in the app opens it; the walk pushes it).
    screen<OVNewRoomViewController>("OVNewRoomViewController");

    // Payments, part 1: the top-up (with the balance string of an opener, {"money": "12.5"}), the
    // balance history, the how-to page and the success page.
    screen<OVRechargeViewController>("OVRechargeViewController");
    registerScreenSetup(
        "OVRechargeViewController",
        [](platform::ViewController& vc, const platform::Json& j) -> platform::OpStatus {
            if (!j.contains("money") || !j["money"].is_string())
                return platform::OpStatus::failure("needs {\"money\": TEXT}");
            static_cast<OVRechargeViewController&>(vc).setMoneyStr(j["money"].get<std::string>());
            return platform::OpStatus::success();
        });
    screen<OVBalanceTableViewController>("OVBalanceTableViewController");
    screen<OVRechargeProcessViewController>("OVRechargeProcessViewController");
    screen<OVPaymentSuccessController>("OVPaymentSuccessController");

    // Profile and certification, part 3: the profile edits.
    screen<OVChangeHeadImageViewController>("OVChangeHeadImageViewController");
    screen<OVChangeNicknameViewController>("OVChangeNicknameViewController");
    screen<OVPersonalProfileViewController>("OVPersonalProfileViewController");

    // Payments, part 2: the course page of the demo course "Buy course" (3004, 19.90 coins, as the
    // home tab opens it), its order screen, and the earlier payment page of that course (nothing
    // in the app opens it).
    static const platform::Json buyCourse = {{"course_id", 3004},
                                             {"course_code", "buy-course"},
                                             {"course_title", "Buy course"},
                                             {"course_chapter_title", "Buy lesson"},
                                             {"course_now_price", 1990},
                                             {"course_chapter_start_time", 1798761600},
                                             {"speaker_user_name", "Teacher"},
                                             {"course_introduce", "Twelve lessons on coins and prices."},
                                             {"ordered", 0},
                                             {"role", "2"}};
    registerScreen("OVCourseDetailsViewController.buy", [] {
        auto page = std::make_shared<OVCourseDetailsViewController>();
        page->model = OVRoomModel::modelWithJSON(buyCourse);
        return page;
    });
    registerScreen("OVPaymentDetailControllerViewController", [] {
        auto order = std::make_shared<OVPaymentDetailControllerViewController>();
        order->model = OVRoomModel::modelWithJSON(buyCourse);
        return order;
    });
    registerScreen("OVPaymentDetailViewController", [] {
        auto page = std::make_shared<OVPaymentDetailViewController>();
        if (auto course = OVRoomModel::modelWithJSON(buyCourse)) page->setModel(*course);
        return page;
    });
}

}  // namespace orvi::app
