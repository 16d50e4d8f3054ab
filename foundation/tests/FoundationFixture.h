// Shared set-up of the foundation's service tests: the loopback API service over HTTPS as the API
// host, a loopback log collector, a main window for the text HUDs, a log capture, and the
// request time-out shortened.
#pragma once

#include "foundation/net/OVBasePost.h"
#include "foundation/net/RequestTimings.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/net/Reachability.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"
#include "testing/loopback/ApiService.h"
#include "testing/loopback/FoundationRoutes.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace orvi::test {

// What a request-layer completion received.
struct Outcome {
    int calls = 0;
    std::optional<platform::Json> reply;
    std::optional<platform::NetError> error;
    bool onMain = false;

    OVBasePost::Block block() {
        return [this](std::optional<platform::Json> r, std::optional<platform::NetError> e) {
            ++calls;
            reply = std::move(r);
            error = std::move(e);
            onMain = platform::DispatchQueue::main()->isCurrent();
        };
    }
};

class FoundationServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        api.useAsApiBase();
        collector.useAsCollector();
        window->makeKeyAndVisible();
        auto timings = RequestTimings::current();
        timings.jsonSeconds = 2.0;  // short, with room for a first TLS handshake on a loaded machine
        RequestTimings::set(timings);
    }
    void TearDown() override { platform::Reachability::shared().clearInjection(); }

    // Texts of the HUDs shown on the main window, bottom to top.
    std::vector<std::string> windowTexts() const {
        std::vector<std::string> texts;
        for (auto& hud : platform::ProgressHUD::HUDsForView(*window)) texts.push_back(hud->labelText());
        return texts;
    }
    void clearWindow() { platform::ProgressHUD::hideAllHUDsForView(*window, false); }
    std::string url(std::string_view path) const { return api.baseUrl() + std::string(path); }

    platform::ScopedLogCapture logs;
    loopback::ApiService api;
    loopback::LogCollector collector;
    std::shared_ptr<platform::Window> window = platform::Window::create();
};

}  // namespace orvi::test
