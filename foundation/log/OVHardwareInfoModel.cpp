/*
 * Makes a hardware record that holds the application's version, with the other fields left at
 * their defaults for the caller to fill.
 */
#include "foundation/log/OVHardwareInfoModel.h"

#include "platform/storage/Bundle.h"

OVHardwareInfoModel OVHardwareInfoModel::create() {
    OVHardwareInfoModel record;
    record.versionNum = platform::Bundle::mainBundle().shortVersionString();
    return record;
}
