// Test helpers shared by every test executable: pumping the main run loop, a temporary ORVI_HOME,
// the virtual clock, and trusting a loopback TLS server.
#pragma once

#include "testing/SanitizerBuild.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class SkippingClock;
}

namespace orvi::loopback {

class HttpServer;

// Pumps the main run loop until `done()` holds or `timeoutSeconds` of real time pass; returns done().
// Under a skipping clock (SkippingClockEnvironment) the clock moves meanwhile, and the wait fails
// only once its seconds have passed both on that clock and in real time.
bool runUntil(const std::function<bool()>& done, double timeoutSeconds = 5.0);

// Lets `seconds` pass with the main loop running: real time, or under a skipping clock that much of
// its time (every timer on the way fires in order; at the pace of real time only while an HTTP
// transfer or a pool job is under way). A virtual clock the test drives itself does not move.
void settle(double seconds);

// A fresh, empty ORVI_HOME for the object's lifetime (settings are re-read on entry and exit).
// The test main already gives each test process one; this serves tests that need a second.
class TempHome {
public:
    TempHome();
    ~TempHome();
    const std::filesystem::path& path() const { return path_; }

    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

private:
    std::filesystem::path path_;
    std::optional<std::string> previous_;
};

// The shared Clock in virtual time for the object's lifetime.
class VirtualClockScope {
public:
    explicit VirtualClockScope(int64_t startWallMs = -1);
    ~VirtualClockScope();
    void advance(double seconds);
};

// Fixture: every test of the suite runs on the virtual clock.
class VirtualClockTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void advance(double seconds);
};

// GoogleTest environment: every test of the process runs on a skipping clock
// (platform/core/SkippingClock.h) that paces the main loop's waits — runUntil, settle and
// RunLoop::runFor — so waiting out a toast or an animation takes milliseconds. A test that switches
// the clock itself (useVirtual, VirtualClockTest) drives it from then on, as without it.
class SkippingClockEnvironment : public ::testing::Environment {
public:
    SkippingClockEnvironment();
    ~SkippingClockEnvironment() override;
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<platform::SkippingClock> clock_;
};

// Makes HTTP sessions trust the server's test CA (settings "net"."caBundle").
void trustServer(const HttpServer& server);

}  // namespace orvi::loopback
