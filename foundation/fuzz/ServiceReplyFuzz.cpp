// Fuzz target: arbitrary bytes as a reply of the service API, through the reply reader and every
// record the client maps from replies (session, user, room, log record, user extension), and as
// the texts the tools read (size texts, dates, URLs). Nothing may crash; the errorcode of anything
// but an object is 0; a record written and read back settles on one JSON form.
#include "foundation/log/OrviLogParameterModel.h"
#include "foundation/log/OrviLogTools.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/records/OVRoomModel.h"
#include "foundation/records/OVUserExtendsModel.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/ModelMapping.h"
#include "foundation/tools/OVFileTools.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Written, read back and written again, a record settles: two keys shared by a text and a number
// field may change form once (0 becomes "0"), never afterwards.
template <class T>
void roundTrip(const platform::Json& value) {
    auto record = orvi::modelWithJSON<T>(value);
    if (!record) return;
    auto rewrite = [](const platform::Json& json) {
        auto again = orvi::modelWithJSON<T>(json);
        if (!again) std::abort();
        return orvi::modelToJSONObject(*again);
    };
    platform::Json settled = rewrite(orvi::modelToJSONObject(*record));
    if (rewrite(settled) != settled) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto reply = orvi::readServiceReply(text);
    if (!reply.isObject() && reply.errorcode != 0) std::abort();
    if (reply.value) {
        const platform::Json& value = *reply.value;
        roundTrip<OVRoomModel>(value);
        roundTrip<RootClass>(value);
        roundTrip<OrviLogParameterModel>(value);
        RootClass::initWithDictionary(value).toDictionary();
        OVUser::initWithDictionary(value).toDictionary();
        if (auto session = RootClass::modelWithJSON(value)) RootClass::adepte(*session);
        if (value.is_object()) {
            for (const auto& [key, member] : value.items()) {
                (void)key;
                orvi::integerValue(member);
            }
        }
    }
    OVUserExtendsModel::fromUserExtends(std::string(text));
    OVFileTools::getFileSizeNumber(text);
    OVFileTools::getFileSizeString(text);
    OVFileTools::transformToM(text);
    OVFileTools::makeDate(text);
    OrviLogTools::getHTTPMessageType(text);
    return 0;
}
