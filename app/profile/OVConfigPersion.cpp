/*
 * Resolves area ids to display names from a flat list of entries with id, parent_id and name, and
 * offers small helpers for sex texts and city models. The list is taken from memory, else from the
 * cache file, else from the service; a fetched list goes to both file and memory, so later lookups
 * need no request. The network callback shares the list's holder instead of the object, so a reply
 * can still be stored and answered after the object is gone.
 */
#include "app/profile/OVConfigPersion.h"

#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/tools/ModelMapping.h"
#include "platform/core/Log.h"
#include "platform/storage/PropertyList.h"
#include "platform/storage/Sandbox.h"

#include <fmt/format.h>

namespace {

constexpr const char* kConfigTag = "profile.config";

// A value shown as text: a text as it is, a number in decimal, anything else "".
std::string areaText(const platform::Json& entry, const char* key) {
    auto it = entry.find(key);
    return it == entry.end() ? std::string() : orvi::textValue(*it).value_or("");
}

// A missing key reads as 0, so an entry without parent_id counts as a top-level area in search.
int64_t areaNumber(const platform::Json& entry, const char* key) {
    auto it = entry.find(key);
    return it == entry.end() ? 0 : orvi::integerValue(*it);
}

}  // namespace

// The holder exists from the start; the empty optional inside it means that no list is loaded yet.
OVConfigPersion::OVConfigPersion() : locationArray_(std::make_shared<std::optional<platform::Json>>()) {}

std::string OVConfigPersion::cacheFilePath() {
    return platform::documentsDirectory() + "/" + kCacheFileName;
}

void OVConfigPersion::getSexWith(int64_t sexId, const TextBlock& callback) const {
    if (!callback) return;
    // Any id other than 1 and 2, 0 included, gives the prompt text.
    callback(sexId == 1 ? "男" : sexId == 2 ? "女" : "选择");
}

void OVConfigPersion::getAreaNameWithId(int64_t areaId, TextBlock callback) {
    auto cached = platform::PropertyList::fromFile(cacheFilePath());
    if (cached && !cached->is_array()) cached.reset();  // a list only
    if (*locationArray_) {
        search(**locationArray_, areaId, callback);
        return;
    }
    if (cached) {
        *locationArray_ = std::move(*cached);
        search(**locationArray_, areaId, callback);
        return;
    }
    OVBasePost::postWithParametersHasDeviceAndToken(
        platform::Json{{"type", "2"}}, OVOutdoorApiManager::shareInstance().configSelectURL(),
        [list = locationArray_, areaId, callback](std::optional<platform::Json> reply,
                                                  std::optional<platform::NetError> error) {
            // A refusal ends here silently and a transport error with a log line; in both cases
            // the callback is not called.
            if (!reply) {
                if (error) platform::logWarn(kConfigTag, "areas: {}", error->description);
                return;
            }
            if (!reply->is_array()) {
                platform::logWarn(kConfigTag, "areas: the reply is not a list");
                return;
            }
            // Written before the move below, which takes the list out of the reply.
            platform::PropertyList::writeToFile(*reply, cacheFilePath());
            *list = std::move(*reply);
            search(**list, areaId, callback);
        });
}

void OVConfigPersion::enumrateArrayWithIds(int64_t areaId, const TextBlock& completeBlock) const {
    // Looks only at a list already in memory: it starts no load, and without a list the block is
    // not called.
    if (*locationArray_) search(**locationArray_, areaId, completeBlock);
}

// Example: with entries (id 5, parent_id 0, "A") and (id 51, parent_id 5, "B"), id 5 yields "A"
// and id 51 yields "A B". The loops do not stop at a match, so duplicate ids call the block more
// than once; an unknown id, or a parent absent from the list, does not call it.
void OVConfigPersion::search(const platform::Json& list, int64_t areaId, const TextBlock& block) {
    if (!list.is_array()) return;
    for (const auto& entry : list) {
        if (!entry.is_object() || areaNumber(entry, "id") != areaId) continue;
        const int64_t parent = areaNumber(entry, "parent_id");
        if (parent == 0) {
            if (block) block(areaText(entry, "name"));
            continue;
        }
        for (const auto& up : list)
            if (up.is_object() && areaNumber(up, "id") == parent && block)
                block(fmt::format("{} {}", areaText(up, "name"), areaText(entry, "name")));
    }
}

void OVConfigPersion::getModelDicWithDic(const platform::Json& list,
                                         const ModelDicBlock& completeBlock) const {
    ModelDic dic;
    if (list.is_array())
        for (const auto& element : list)
            dic.compoentDataArray.push_back(CityModel::cityModelWithDic(element));
    // Runs for a non-list too, with an empty result, so the caller gets an answer either way.
    if (completeBlock) completeBlock(dic);
}

// Types other than 1 and 2 do nothing, and the delegate then hears nothing.
void OVConfigPersion::getConfigList(int32_t type, const std::shared_ptr<void>& delegate) {
    if (type == 1) getSexDataWithDelegate(delegate);
    if (type == 2) getLocationDataWithDelegate(delegate);
}
