// Camera and microphone checks: each authorisation status (restricted, denied, asked and granted,
// asked and refused, authorised) for both media types, the block and the alert on the main queue
// after the call, and the alert's way to the settings page.
#include "foundation/controller/UIViewController+PermissionCheck.h"
#include "platform/av/CaptureAccess.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>

namespace {

using platform::CaptureAccess;
using platform::CaptureAuthorizationStatus;
using platform::CaptureMediaType;

// Runs the camera and microphone checks against a scripted permission layer. check() starts one
// and confirms that nothing has happened by the time the call returns; settle() then runs the loop
// until the block has run or an alert is up, and the test looks at which of the two it was. The
// outcome is kept in runs and ranOnMain, while permission status, prompt answers and prompt counts
// live in CaptureAccess for the whole process, which is why SetUp resets them.
struct PermissionCheckTest : ::testing::Test {
    std::shared_ptr<platform::Window> window = platform::Window::create();
    std::shared_ptr<platform::ViewController> screen = std::make_shared<platform::ViewController>();
    int runs = 0;
    bool ranOnMain = false;

    void SetUp() override {
        CaptureAccess::reset();
        // The checks are handed this screen, so it is put into a visible key window before any
        // alert is due.
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
    }
    // Call it with runs at 0 and no alert on show, since both are asserted right after the call.
    void check(CaptureMediaType type) {
        auto block = [this] {
            ++runs;
            // The queue has to be noted while the block runs; by the time the test asserts, that
            // moment has passed.
            ranOnMain = platform::DispatchQueue::main()->isCurrent();
        };
        if (type == CaptureMediaType::Video)
            PermissionCheck::checkCamareStatus(*screen, block);
        else
            PermissionCheck::checkMicPhoneStatus(*screen, block);
        EXPECT_EQ(runs, 0);  // never inside the call
        EXPECT_FALSE(platform::AlertController::presentedAlert());
    }
    // Waits for the block or the alert.
    void settle() {
        // Waiting for either outcome means a wrong one ends the wait at once. If neither comes,
        // the wait gives up after its limit and the caller's assertions fail.
        orvi::loopback::runUntil([this] { return runs > 0 || platform::AlertController::presentedAlert(); },
                                 2);
    }
};

// One row: the status before the call, the answer a prompt would give, and whether the block is
// expected to run.
struct PermissionCase {
    CaptureMediaType type;
    CaptureAuthorizationStatus status;
    CaptureAccess::Answer answer;
    bool runs;
};

TEST_F(PermissionCheckTest, EachStatusRunsTheBlockOrShowsTheAlert) {
    using S = CaptureAuthorizationStatus;
    using A = CaptureAccess::Answer;
    for (auto type : {CaptureMediaType::Video, CaptureMediaType::Audio}) {
        const std::string title = type == CaptureMediaType::Video ? "相机 访问受限" : "麦克风 访问受限";
        // Rows that must not prompt carry the opposite answer: Denied is paired with Grant and
        // Authorized with Deny. A needless prompt would therefore risk turning the outcome around
        // as well as raising the count.
        for (const PermissionCase& c : {PermissionCase{type, S::Restricted, A::Grant, false},
                                        PermissionCase{type, S::Denied, A::Grant, false},
                                        PermissionCase{type, S::NotDetermined, A::Grant, true},
                                        PermissionCase{type, S::NotDetermined, A::Deny, false},
                                        PermissionCase{type, S::Authorized, A::Deny, true}}) {
            SCOPED_TRACE(title + " status " + std::to_string(int(c.status)));
            // Prompt counts and answers would otherwise carry over from the row before, and the
            // count is compared with exactly 1 or 0.
            CaptureAccess::reset();
            CaptureAccess::setAuthorizationStatus(type, c.status);
            CaptureAccess::setPromptAnswer(type, c.answer);
            runs = 0;
            check(type);
            settle();
            EXPECT_EQ(CaptureAccess::promptCount(type), c.status == S::NotDetermined ? 1 : 0);
            auto alert = platform::AlertController::presentedAlert();
            if (c.runs) {
                EXPECT_EQ(runs, 1);
                EXPECT_TRUE(ranOnMain);
                EXPECT_FALSE(alert);
                continue;
            }
            EXPECT_EQ(runs, 0);
            // Stops the test here if there is no alert, because the following lines dereference
            // it.
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->alertTitle(), title);
            EXPECT_EQ(alert->message(), type == CaptureMediaType::Video
                                            ? "需要您允许相机权限才能发起直播课堂"
                                            : "需要您允许麦克风访问权限才能正常发布直播课堂和连麦");
            ASSERT_EQ(alert->actions().size(), 2u);
            EXPECT_EQ(alert->actions()[0]->title(), "去设置");
            EXPECT_EQ(alert->actions()[1]->title(), "取消");
            // Closing the alert also clears the way for the next row, whose check() expects none
            // on show.
            alert->pressAction("取消");
            EXPECT_FALSE(platform::AlertController::presentedAlert());
        }
    }
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());  // "取消" only closes
}

TEST_F(PermissionCheckTest, GrantedOnceRunsAgainWithoutPrompt) {
    // No status or answer is set, so this relies on what reset() leaves behind: an undecided
    // status and a prompt that grants.
    check(CaptureMediaType::Video);
    settle();
    EXPECT_EQ(runs, 1);
    runs = 0;
    check(CaptureMediaType::Video);
    settle();
    EXPECT_EQ(runs, 1);
    // Still 1 after two checks: the first grant was kept as the status, and the second check ran
    // the block on that alone.
    EXPECT_EQ(CaptureAccess::promptCount(CaptureMediaType::Video), 1);
}

TEST_F(PermissionCheckTest, GoToSettingsOpensTheSettingsPage) {
    CaptureAccess::setAuthorizationStatus(CaptureMediaType::Audio, CaptureAuthorizationStatus::Denied);
    check(CaptureMediaType::Audio);
    settle();
    auto alert = platform::AlertController::presentedAlert();
    ASSERT_TRUE(alert);
    alert->pressAction("去设置");
    // The full list is compared, so the page must be opened once and nothing else with it.
    EXPECT_EQ(platform::Application::shared().openedURLs(),
              (std::vector<std::string>{platform::kApplicationOpenSettingsURLString}));
}

}  // namespace
