/*
 * Turns a room status reply into ban and privilege models. Each of the two property lists is
 * folded into one object, which is then handed to its model's reader. A list that is missing or
 * has no usable element leaves its part of the result at the default and does not affect the
 * other.
 */
#include "live/room/OVRoomBanModel.h"

#include "foundation/tools/ModelMapping.h"
#include "platform/core/Log.h"

#include <cstddef>
#include <string>
#include <unordered_map>

std::optional<OVRoomBanModel> OVRoomBanModel::modelWithJSON(const platform::Json& value) {
    return orvi::modelWithJSON<OVRoomBanModel>(value);
}

namespace orvi {

// For example, [{"a":1},{"b":2},{"a":3}] gives a = 3, b = 2, with a still first. A list holding
// only {} gives an empty object, not nullopt.
std::optional<platform::Json> mergePropertyList(const platform::Json& list) {
    if (!list.is_array() || list.empty()) return std::nullopt;
    platform::Json merged = platform::Json::object();
    // Appending straight to the entries bypasses the object's own key lookup, so `positions` must
    // record every key added.
    auto& entries = merged.get_ref<platform::Json::object_t&>();
    std::unordered_map<std::string, std::size_t> positions;
    bool any = false;
    for (const auto& element : list) {
        std::optional<platform::Json> object;
        if (element.is_object()) {
            object = element;
        } else if (element.is_string()) {
            object = platform::mapping::embeddedObject(element);
        }
        if (!object) {
            platform::logWarn("room", "property list element skipped: not an object");
            continue;
        }
        // A later element's key replaces the earlier value in place; the positions are kept in a
        // hash, since an ordered object finds a key by walking its entries (quadratic for a
        // service reply of many keys).
        for (auto it = object->begin(); it != object->end(); ++it) {
            // entries.size() is the index a new key is about to take; for a known key the stored
            // index stays unchanged.
            auto [at, fresh] = positions.try_emplace(it.key(), entries.size());
            if (fresh) {
                entries.push_back({it.key(), it.value()});
            } else {
                (entries.begin() + static_cast<std::ptrdiff_t>(at->second))->second = it.value();
            }
        }
        any = true;
    }
    if (!any) return std::nullopt;
    return merged;
}

RoomStatusProperties readRoomStatusProperties(const platform::Json& reply) {
    RoomStatusProperties out;
    if (!reply.is_object()) return out;
    if (auto it = reply.find("courseproperty"); it != reply.end()) {
        if (auto merged = mergePropertyList(*it)) out.ban = OVRoomBanModel::modelWithJSON(*merged);
    }
    if (auto it = reply.find("userproperty"); it != reply.end()) {
        if (auto merged = mergePropertyList(*it)) out.privilege = OVPrivilege::fromValue(*merged);
    }
    return out;
}

}  // namespace orvi
