/*
 * Hands each caller a reference to the same function-local static.
 */
#include "app/common/OVChangeLogoManager.h"

OVChangeLogoManager& OVChangeLogoManager::shareInstance() {
    static OVChangeLogoManager instance;
    return instance;
}
