/*
 * Helpers that tests use to drive the main run loop, swap the clock and work in a temporary home
 * directory. The clock and the settings are shared by the whole process, so each scope object or
 * fixture switches them on entry and back on exit, and two of them should not overlap.
 */
#include "testing/Fixtures.h"

#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SkippingClock.h"
#include "platform/net/Settings.h"
#include "testing/loopback/HttpServer.h"

#include <cstdlib>
#include <stdexcept>

namespace orvi::loopback {

bool runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    return platform::RunLoop::main().runUntil(done, timeoutSeconds);
}

void settle(double seconds) {
    // With a skipping clock in charge, the waiting is left to it. Otherwise the condition below is
    // never true, so the loop runs for the full time.
    if (auto* pacer = platform::SkippingClock::pacing()) return pacer->settle(seconds);
    platform::RunLoop::main().runUntil([] { return false; }, seconds);
}

SkippingClockEnvironment::SkippingClockEnvironment() = default;
SkippingClockEnvironment::~SkippingClockEnvironment() = default;

void SkippingClockEnvironment::SetUp() {
    clock_ = std::make_unique<platform::SkippingClock>(true);
}

void SkippingClockEnvironment::TearDown() {
    clock_.reset();
}

TempHome::TempHome() {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "orvi-home-XXXXXX").string();
    // mkdtemp creates the directory and writes its final name over the X's in the buffer, so path_
    // is copied afterwards.
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("TempHome: mkdtemp failed");
    path_ = tmpl;
    if (const char* old = std::getenv("ORVI_HOME")) previous_ = old;
    setenv("ORVI_HOME", path_.c_str(), 1);
    // Reloaded only after ORVI_HOME points at the new directory, so the settings are read with
    // that value in place; the destructor restores the variable and reloads in the same order.
    platform::Settings::shared().reload();
}

TempHome::~TempHome() {
    if (previous_) {
        setenv("ORVI_HOME", previous_->c_str(), 1);
    } else {
        unsetenv("ORVI_HOME");
    }
    platform::Settings::shared().reload();
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

VirtualClockScope::VirtualClockScope(int64_t startWallMs) {
    platform::Clock::shared().useVirtual(startWallMs);
}
VirtualClockScope::~VirtualClockScope() {
    platform::Clock::shared().useReal();
}
void VirtualClockScope::advance(double seconds) {
    platform::Clock::shared().advance(seconds);
}

void VirtualClockTest::SetUp() {
    platform::Clock::shared().useVirtual();
}
void VirtualClockTest::TearDown() {
    platform::Clock::shared().useReal();
}
void VirtualClockTest::advance(double seconds) {
    platform::Clock::shared().advance(seconds);
}

void trustServer(const HttpServer& server) {
    // The setting is process-wide and is not undone here.
    platform::Settings::shared().set("net", "caBundle", server.caBundlePath());
}

}  // namespace orvi::loopback
