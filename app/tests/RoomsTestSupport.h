// Shared by the class form tests: the loopback API as the service with its account signed in, the
// full or reduced variant, a key window whose root presents the form, a press on "完成" that
// waits for the request's outcome, and the texts shown on the form and on the window.
#pragma once

#include "app/common/OVChangeLogoManager.h"
#include "app/rooms/OVCreatUpdateRoomViewController.h"
#include "app/rooms/OVEditeCourseViewController.h"
#include "foundation/session/RootClass.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/device/Device.h"
#include "platform/net/Settings.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"
#include "testing/loopback/ApiService.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <unicode/timezone.h>
#include <vector>

namespace orvi::test {

// 2027-01-01 08:00 in Beijing (the tests' device zone).
inline constexpr int64_t kClassStart = 1798761600;

class ClassFormTest : public ::testing::Test {
protected:
    using Api = loopback::ApiService;

    void SetUp() override {
        api.useAsApiBase();
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Shanghai"));
        platform::UserDefaults::standardUserDefaults().setObject("zh-Hans", "appLanguage");
        platform::Device::current().setModelIdentifier("iPhone9,1");  // an iPhone 7: a 64-point bar
        OVChangeLogoManager::shareInstance().setIsChange(false);
        RootClass session;
        session.token = api.account().token;
        session.device = "device-1";
        session.user_id = api.account().userId;
        session.user_phone_num = api.account().phone;
        RootClass::adepte(session);
        ASSERT_TRUE(session.saveRoot());
        window = platform::Window::create();
        window->makeKeyAndVisible();
        root = std::make_shared<platform::ViewController>();
        window->setRootViewController(root);
        refreshes = platform::NotificationCenter::defaultCenter().addObserverForName(
            "roomRefesh", {}, nullptr, [this](const platform::Notification&) {
                // The form is gone when the lists are told.
                events.push_back(root->presentedViewController() ? "roomRefesh (form shown)" : "roomRefesh");
            });
    }
    void TearDown() override { platform::NotificationCenter::defaultCenter().removeObserver(refreshes); }

    // A create form in mode `style`, presented.
    std::shared_ptr<OVCreatUpdateRoomViewController> createForm(int32_t ishide = 0, int64_t style = 0) {
        auto form = std::make_shared<OVCreatUpdateRoomViewController>();
        form->setCreatUpdateStyle(style);
        form->ishide = ishide;
        present(form);
        return form;
    }
    std::shared_ptr<OVEditeCourseViewController> editForm(const OVRoomModel& room, int32_t ishide = 0) {
        auto form = std::make_shared<OVEditeCourseViewController>();
        form->roomModel = room;
        form->ishide = ishide;
        present(form);
        return form;
    }
    void present(const std::shared_ptr<OVClassFormViewController>& form) {
        root->presentViewController(form, false);
        window->layoutIfNeeded();
    }
    // The user's press on "完成" (messages shown before cleared); waits for the outcome of a request
    // that goes out. Answers whether one went out.
    bool press(OVClassFormViewController& form, const char* path) {
        platform::ProgressHUD::hideAllHUDsForView(*window, false);
        platform::ProgressHUD::hideAllHUDsForView(*form.view(), false);
        const size_t before = api.server().requestsTo(path).size();
        form.creatAction();
        const bool disabled = !form.creatBtn()->isEnabled();
        const bool sent =
            api.server().requestsTo(path).size() > before ||
            loopback::runUntil([&] { return api.server().requestsTo(path).size() > before; }, 0.3);
        if (sent) {
            EXPECT_TRUE(disabled) << "while the request runs";
            EXPECT_TRUE(loopback::runUntil([&] { return form.creatBtn()->isEnabled(); }));
            loopback::settle(0.05);
        }
        return sent;
    }
    platform::Json lastBody(const char* path) {
        auto requests = api.server().requestsTo(path);
        return requests.empty() ? platform::Json() : requests.back().json().value_or(platform::Json());
    }
    // A JSON object's entries by key (objects keep their order; the service reads keys).
    static std::map<std::string, std::string> byKey(const platform::Json& object) {
        std::map<std::string, std::string> entries;
        if (object.is_object())
            for (const auto& [key, value] : object.items()) entries[key] = value.dump();
        return entries;
    }
    static std::vector<std::string> texts(platform::View& view) {
        std::vector<std::string> out;
        for (auto& hud : platform::ProgressHUD::HUDsForView(view)) out.push_back(hud->labelText());
        return out;
    }
    std::vector<std::string> windowTexts() const { return texts(*window); }

    Api api;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> root;
    platform::NotificationCenter::Token refreshes{};
    std::vector<std::string> events;
};

}  // namespace orvi::test
