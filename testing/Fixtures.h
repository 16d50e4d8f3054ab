// Test helpers shared by every test executable: pumping the main run loop, a temporary ORVI_HOME,
// the virtual clock, and trusting a loopback TLS server.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace orvi::loopback {

class HttpServer;

// Builds with ThreadSanitizer run instrumented code many times slower than real time: tests whose
// figures need real-time media (audio quality, pictures per second between two processes) do not
// assert them there.
// GCC names the sanitizer with a macro, Clang (the fuzz preset) through __has_feature.
#if defined(__has_feature)
#define ORVI_HAS_FEATURE(feature) __has_feature(feature)
#else
#define ORVI_HAS_FEATURE(feature) 0
#endif
#if defined(__SANITIZE_THREAD__) || ORVI_HAS_FEATURE(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
// AddressSanitizer builds are debug builds of instrumented code, several times slower than real
// time too: a test whose figures are pictures per second between two processes skips them there.
#if defined(__SANITIZE_ADDRESS__) || ORVI_HAS_FEATURE(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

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
