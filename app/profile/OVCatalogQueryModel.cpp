/*
 * Maps a JSON array to category records one element at a time, so one unusable element does not
 * cost the rest.
 */
#include "app/profile/OVCatalogQueryModel.h"

#include "foundation/tools/ModelMapping.h"

std::vector<OVCatalogQueryModel> OVCatalogQueryModel::listFromReply(const platform::Json& reply) {
    std::vector<OVCatalogQueryModel> list;
    if (!reply.is_array()) return list;
    for (const auto& item : reply)
        if (auto category = orvi::modelWithJSON<OVCatalogQueryModel>(item))
            list.push_back(std::move(*category));
    return list;
}
