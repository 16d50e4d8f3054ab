/*
 * Gathers device and application facts from uname, files of the system, the main bundle and an
 * interface query. The device id builds on the others: it prefers an identifier derived from the
 * machine id and the bundle id, and falls back to the link-layer address of en0.
 */
#include "sdk/DeviceUtils.h"

#include "platform/storage/Bundle.h"
#include "platform/storage/FileManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <net/if.h>
#include <openssl/hmac.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// A per-application identifier: HMAC-SHA256 of the bundle id under the machine id, shaped as a
// version-4 UUID. Nothing when the machine has no id.
std::optional<std::string> vendorIdentifier() {
    std::string machineId;
    // The second path is tried only when the first cannot be read or holds nothing but trailing
    // blanks.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        if (auto text = platform::FileManager::readFile(path, 4096)) {
            machineId = trimmed(*text);
            if (!machineId.empty()) break;
        }
    }
    if (machineId.empty()) return std::nullopt;
    std::string app = DeviceUtils::getBundleIdentifier();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // The machine id is the key and the bundle id the message, so two applications on one machine
    // get different identifiers. Only the first 16 bytes of the digest are used, hence the check
    // on its length.
    if (HMAC(EVP_sha256(), machineId.data(), static_cast<int>(machineId.size()),
             reinterpret_cast<const unsigned char*>(app.data()), app.size(), digest, &len) == nullptr ||
        len < 16) {
        return std::nullopt;
    }
    // The high four bits become the UUID version, 4: a byte A7 turns into 47.
    digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x40);
    // The top two bits become the UUID variant, binary 10: a byte FF turns into BF.
    digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80);
    std::string hex;
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) hex.push_back('-');
        hex += fmt::format("{:02X}", digest[i]);
    }
    return hex;
}

}  // namespace

std::string DeviceUtils::getOperatingSystem() {
    utsname u{};
    if (uname(&u) != 0) return {};
    return std::string(u.sysname) + u.release;
}

std::string DeviceUtils::getModel() {
    // Without a usable product name the answer is the hardware name from uname, such as x86_64.
    if (auto product = platform::FileManager::readFile("/sys/devices/virtual/dmi/id/product_name", 4096)) {
        std::string name = trimmed(*product);
        if (!name.empty()) return name;
    }
    utsname u{};
    if (uname(&u) != 0) return {};
    return u.machine;
}

std::string DeviceUtils::getBundleName() {
    return platform::Bundle::mainBundle().bundleName();
}
std::string DeviceUtils::getBundleVersion() {
    return platform::Bundle::mainBundle().bundleVersion();
}
std::string DeviceUtils::getBundleIdentifier() {
    return platform::Bundle::mainBundle().bundleIdentifier();
}

double DeviceUtils::getOSVersion() {
    utsname u{};
    if (uname(&u) != 0) return 0;
    // Locale-free: major.minor from the leading digits.
    const char* p = u.release;
    double major = 0;
    while (*p >= '0' && *p <= '9') major = major * 10 + (*p++ - '0');
    if (*p != '.') return major;
    ++p;
    // The scale grows tenfold with each digit: "5.15" gives minor 15 and scale 100, so 5 + 0.15.
    // With no digit after the point the scale stays 1 and nothing is added.
    double minor = 0, scale = 1;
    while (*p >= '0' && *p <= '9') {
        minor = minor * 10 + (*p++ - '0');
        scale *= 10;
    }
    return major + minor / scale;
}

std::optional<std::string> DeviceUtils::getMACaddress() {
    return getMACaddress("en0");
}

std::optional<std::string> DeviceUtils::getMACaddress(const std::string& interfaceName) {
    // IFNAMSIZ counts the terminating NUL, so a name of that length or longer would not fit in
    // ifr_name.
    if (interfaceName.empty() || interfaceName.size() >= IFNAMSIZ ||
        if_nametoindex(interfaceName.c_str()) == 0) {
        std::printf("Error: if_nametoindex error\n");
        return std::nullopt;
    }
    // The socket sends nothing; it only gives the ioctl a descriptor to work on.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::printf("Error: sysctl, take 1\n");
        return std::nullopt;
    }
    ifreq req{};
    std::strncpy(req.ifr_name, interfaceName.c_str(), IFNAMSIZ - 1);
    int rc = ioctl(fd, SIOCGIFHWADDR, &req);
    // Closed before the result is looked at, so the failure path releases the descriptor too.
    close(fd);
    if (rc != 0) {
        std::printf("Error: sysctl, take 2\n");
        return std::nullopt;
    }
    // Read as unsigned, so that bytes from 80 up print as two hex digits and not as negative
    // numbers.
    const auto* mac = reinterpret_cast<const unsigned char*>(req.ifr_hwaddr.sa_data);
    return fmt::format("{:02X}:{:02X}:{:02X}:{:02X}:{:02X}:{:02X}", mac[0], mac[1], mac[2], mac[3], mac[4],
                       mac[5]);
}

std::string DeviceUtils::getDeviceId() {
    if (auto id = vendorIdentifier()) return "ORVI" + *id;
    // With neither identifier nor address the result is the bare prefix.
    return "ORVI" + getMACaddress().value_or("");
}
