/*
 * Turns the data object of a media-server lookup into three server lists. fromData finds the
 * server map, readList walks one named list, and readPort checks each port. Unusable input never
 * fails the whole answer: a bad entry is skipped with a warning, and a missing or mistyped object
 * gives empty lists.
 */
#include "media/MediaServerBean.h"

#include "platform/core/Log.h"

#include <charconv>
#include <limits>

namespace {

// A port given as a number or a numeric text; nothing for anything else.
std::optional<int32_t> readPort(const platform::Json& value) {
    int64_t port = 0;
    if (value.is_number_integer()) {
        port = value.get<int64_t>();
    } else if (value.is_number_float()) {
        // The range is checked on the real first: converting a huge one to an integer is undefined.
        const double real = value.get<double>();
        // Written as a negated range test so that NaN, which fails every comparison, is refused
        // too. A fraction is cut off afterwards: 8080.7 gives 8080.
        if (!(real >= std::numeric_limits<int32_t>::min() && real <= std::numeric_limits<int32_t>::max()))
            return std::nullopt;
        port = static_cast<int64_t>(real);
    } else if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
        // Refuses a text that does not begin with a number, and one too large for 64 bits.
        if (ec != std::errc() || end == text.data()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Needed for integers and texts, which are read as 64 bits: 4294967296 would otherwise narrow
    // to 0.
    if (port < std::numeric_limits<int32_t>::min() || port > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(port);
}

std::vector<MediaServerIpBean> readList(const platform::Json& map, const char* name) {
    std::vector<MediaServerIpBean> list;
    auto it = map.find(name);
    if (it == map.end() || !it->is_object()) return list;
    for (const auto& [ip, value] : it->items()) {
        auto port = readPort(value);
        if (!port) {
            platform::logWarn("MediaServerBean", "server {} of \"{}\" has no usable port: skipped", ip, name);
            continue;
        }
        list.push_back({ip, *port});
    }
    return list;
}

}  // namespace

MediaServerBean MediaServerBean::fromData(const std::optional<platform::Json>& data) {
    MediaServerBean bean;
    if (!data || !data->is_object()) return bean;
    auto map = data->find("server_map");
    if (map == data->end() || !map->is_object()) return bean;
    bean.pubIpList = readList(*map, "rtppub");
    bean.subIpList = readList(*map, "rtpsub");
    bean.pubLiveIpList = readList(*map, "rtppub_live");
    return bean;
}
