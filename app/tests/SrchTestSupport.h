// Shared by the search and learning-centre tests (Srch…, SrchLC…): the home tab's world
// (HomeTabTestSupport.h: loopback API, signed-in account 10001, tab bar in a key window) with the
// search screen presented over the home tab, and helpers to search and read the results.
#pragma once

#include "app/home/OVSearchViewController.h"
#include "app/tests/HomeTabTestSupport.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/device/Device.h"
#include "platform/storage/UserDefaults.h"
#include "ui/tests/ViewSnapshot.h"

#include <memory>
#include <string>
#include <vector>

namespace orvi::test {

class SrchFixture : public HomeTabFixture {
protected:
    void SetUp() override {
        HomeTabFixture::SetUp();
        auto& defaults = platform::UserDefaults::standardUserDefaults();
        defaults.removeObjectForKey("historyTagArr" + api.account().userId);
        defaults.removeObjectForKey("historyTagArr20002");
        model_ = platform::Device::current().modelIdentifier();  // the test screen's own (notched)
    }
    void TearDown() override {
        platform::Device::current().setModelIdentifier(model_);
        HomeTabFixture::TearDown();
    }

    // A home page of the service.
    void addPage(const std::string& userId, const std::string& name) {
        api.addHomePage({{"user_id", userId},
                         {"home_page_name", name},
                         {"user_info", "介绍 " + name},
                         {"auth_type", "个人认证"},
                         {"count_course", "3"},
                         {"count_user", "12"},
                         {"type", "1"}});
    }

    // The home tab, then the search screen presented over it (hot list answered).
    std::shared_ptr<OVSearchViewController> openSearch() {
        open();
        search = OVSearchViewController::create();
        home->presentViewController(search, false);
        window->layoutIfNeeded();
        waitForRequests(Api::kHotPagesPath, hotsBefore_ + 1);
        hotsBefore_ = requestsTo(Api::kHotPagesPath);
        window->layoutIfNeeded();
        return search;
    }
    // Searches as the return key does and waits for the reply.
    void searchFor(const std::string& text) {
        const size_t before = requestsTo(Api::kCourseAndPagePath);
        search->searchTF()->setText(text);
        search->textFieldShouldReturn(*search->searchTF());
        if (!text.empty()) {
            EXPECT_TRUE(waitForRequests(Api::kCourseAndPagePath, before + 1));
        }
        settle(0.3);
        window->layoutIfNeeded();
    }
    std::vector<std::string> stored(const std::string& userId = "10001") {
        return platform::UserDefaults::standardUserDefaults()
            .stringArrayForKey("historyTagArr" + userId)
            .value_or(std::vector<std::string>{});
    }
    std::string emptyText() {
        auto page = platform::EmptyDataSet::pageOf(*search->tabView());
        return page && page->detailLabel() ? page->detailLabel()->text() : std::string();
    }
    std::string srchSnap(const char* name) {
        window->layoutIfNeeded();
        orvi::ViewSnapshot shot(*window, name);
        return shot.path();
    }

    std::shared_ptr<OVSearchViewController> search;
    size_t hotsBefore_ = 0;
    std::string model_;
};

}  // namespace orvi::test
