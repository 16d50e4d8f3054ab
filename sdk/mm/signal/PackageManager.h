// The signalling package framer. A package is one type byte, the body length as four
// little-endian bytes, and the body (UTF-8 JSON, no terminating zero). The heartbeat is type 252
// with no body: FC 00 00 00 00.
//
// Limits: the framer refuses bodies of 1020 bytes or more; senders hand it a buffer of 102400
// bytes; a socket client queues and accepts packages of at most 100000 bytes including the header.
#pragma once

#include "platform/json/Json.h"
#include "sdk/Manager.h"
#include "sdk/mm/signal/PackageBean.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

class PackageManager : public Manager {
public:
    static constexpr int32_t kHeaderLength = 5;
    static constexpr int32_t kMaxBodyLength = 1019;
    static constexpr std::size_t kSendBufferLength = 102400;
    static constexpr int32_t kMaxPackageLength = 100000;

    static PackageManager& sharedInstance();

    // Writes the type byte and the body's UTF-8 byte count n at the start of `buf`, then, when
    // n <= 1019, the body; returns n + 5, or -1 for a longer body (the header is written all the
    // same; the caller sends nothing). `buf` grows when it is too short.
    int32_t writeTlv(int type, std::string_view json, std::vector<uint8_t>& buf);

    // Reads a complete package: `package` starts at the type byte, `length` is the body length.
    // Never reads past `package`.
    PackageBean readTlv(std::span<const uint8_t> package, int32_t length);

    // The body of a received package as its handler reads it: nothing (logged) when the body is
    // empty or not UTF-8, else the JSON object it holds, or an empty object (a record with no fields
    // set) when it is not an object.
    static std::optional<platform::Json> readBody(const PackageBean& package);

    // True when a body has the UTF-8 form (no overlong forms, surrogates or values above U+10FFFF).
    static bool isValidUtf8(std::string_view bytes);

private:
    PackageManager() = default;
};
