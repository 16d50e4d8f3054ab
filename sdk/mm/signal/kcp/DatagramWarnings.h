// Warnings about single bad datagrams, limited so that a flood of them cannot fill the log: the
// first few of each ten seconds are written, the rest are counted and summed up in one line when
// the next period starts. One budget serves every KCP socket of the process.
#pragma once

#include "platform/core/Log.h"

#include <cstddef>
#include <utility>

namespace orvi::kcp {

class DatagramWarnings {
public:
    static constexpr std::size_t kPerPeriod = 10;
    static constexpr double kPeriodSeconds = 10;

    // True when the next warning is to be written (after the summary of those held back).
    static bool admit();
};

template <class... Args>
void warnDatagram(fmt::format_string<Args...> format, Args&&... args) {
    if (DatagramWarnings::admit()) platform::logWarn("kcp", format, std::forward<Args>(args)...);
}

}  // namespace orvi::kcp
