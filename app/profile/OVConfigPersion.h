// The display texts of a profile's sex and area ids, and the data of a two-column choice picker.
// Areas come from the service's list ("config/select.do", "type" "2": {"id", "parent_id", "name"}
// each), kept in memory for the object's life and in "locationModel.plist" in the documents
// folder (an XML property list, written atomically); while that file holds a list the service is
// not asked again. A reply that is not a list is neither kept nor searched, so the next lookup asks
// again. An area with a parent reads "parent child"; a top-level one its own name.
//
//   OVConfigPersion config;
//   config.getAreaNameWithId(110101, [](const std::string& text) { label->setText(text); });
//
// Main thread only.
#pragma once

#include "app/profile/CityModel.h"
#include "platform/json/Json.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVConfigPersion {
public:
    static constexpr const char* kCacheFileName = "locationModel.plist";

    using TextBlock = std::function<void(const std::string& text)>;
    // The picker's data: "componentNum" 2 and "compoentDataArray".
    struct ModelDic {
        int64_t componentNum = 2;
        std::vector<CityModel> compoentDataArray;
    };
    using ModelDicBlock = std::function<void(const ModelDic& dic)>;

    OVConfigPersion();

    // The area list in memory (nothing until a lookup found one).
    std::optional<platform::Json> locationArray() const { return *locationArray_; }
    // The cache file's path.
    static std::string cacheFilePath();

    // "男" for 1, "女" for 2, "选择" for any other id; at once (nothing without a block).
    void getSexWith(int64_t sexId, const TextBlock& callback) const;
    // The area's text from the list in memory, else the cache file, else the service (later, on
    // the main thread); each match delivers once.
    void getAreaNameWithId(int64_t areaId, TextBlock callback);
    // The search over the list in memory: each entry with the id delivers its text.
    void enumrateArrayWithIds(int64_t areaId, const TextBlock& completeBlock) const;
    // A CityModel of each element (elements that are not objects give empty models), at once.
    void getModelDicWithDic(const platform::Json& list, const ModelDicBlock& completeBlock) const;

    // Kept as entries of the choice API; they do nothing and call nothing.
    void getConfigList(int32_t type, const std::shared_ptr<void>& delegate);
    void getSexDataWithDelegate(const std::shared_ptr<void>&) {}
    void getLocationDataWithDelegate(const std::shared_ptr<void>&) {}
    void getSexChoicesFromService(const TextBlock&) {}
    void getLocationChoicesFromService(const TextBlock&) {}
    void testWithDelegate(const std::shared_ptr<void>&) {}

private:
    static void search(const platform::Json& list, int64_t areaId, const TextBlock& block);

    // Shared with the request's block, which may outlive a lookup's caller.
    std::shared_ptr<std::optional<platform::Json>> locationArray_;
};
