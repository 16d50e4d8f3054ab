// Test helpers shared by every test executable: pumping the main run loop, a temporary ORVI_HOME,
// the virtual clock, and trusting a loopback TLS server.
#pragma once

#include "testing/SanitizerBuild.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace orvi::loopback {

class HttpServer;

// Pumps the main run loop until `done()` holds or `timeoutSeconds` of real time pass; returns done().
bool runUntil(const std::function<bool()>& done, double timeoutSeconds = 5.0);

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

// Makes HTTP sessions trust the server's test CA (settings "net"."caBundle").
void trustServer(const HttpServer& server);

}  // namespace orvi::loopback
