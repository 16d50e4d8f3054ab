// Whether this build runs under a sanitizer, for code that must behave or assert otherwise there
// (test fixtures, the loopback services). Kept apart from Fixtures.h, which brings GoogleTest.
#pragma once

namespace orvi::loopback {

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

}  // namespace orvi::loopback
