/*
 * Keeps one shared OVChangeLogoManager, built on the first shareInstance() call.
 */
#include "app/shell/OVChangeLogoManager.h"

OVChangeLogoManager& OVChangeLogoManager::shareInstance() {
    static OVChangeLogoManager instance;
    return instance;
}
