// Fuzz target: arbitrary bytes as the media server-group look-up answer. Nothing may crash, and
// every server read comes from the answer's own keys.
#include "media/MediaServerBean.h"
#include "platform/json/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parsed = platform::parseJson(std::string_view(reinterpret_cast<const char*>(data), size),
                                      {.logErrors = false});
    if (!parsed) return 0;
    const platform::Json& reply = parsed.value();
    // A member of an object, or null.
    auto member = [](const platform::Json& json, const char* name) -> const platform::Json& {
        static const platform::Json none;
        if (!json.is_object()) return none;
        auto it = json.find(name);
        return it == json.end() ? none : *it;
    };
    const platform::Json& answer = member(reply, "data").is_null() ? reply : member(reply, "data");
    const auto bean = MediaServerBean::fromData(answer);
    const platform::Json& map = member(answer, "server_map");
    for (const auto* list : {&bean.pubIpList, &bean.subIpList, &bean.pubLiveIpList}) {
        for (const auto& server : *list) {
            bool known = false;
            for (const char* name : {"rtppub", "rtpsub", "rtppub_live"}) {
                const platform::Json& servers = member(map, name);
                known = known || (servers.is_object() && servers.contains(server.ip));
            }
            if (!known) std::abort();
        }
    }
    return 0;
}
