/*
 * Maps class names to factories in one process-wide registry that is never destroyed. It takes no
 * lock, so registering and making must stay on one thread.
 */
#include "live/room/RoomControllerRegistry.h"

#include "platform/core/Log.h"

RoomControllerRegistry& RoomControllerRegistry::shared() {
    static RoomControllerRegistry* registry = new RoomControllerRegistry();
    return *registry;
}

void RoomControllerRegistry::registerClass(const std::string& className, Factory factory) {
    if (factory)
        factories_[className] = std::move(factory);
    else
        factories_.erase(className);
}

std::shared_ptr<platform::ViewController> RoomControllerRegistry::make(
    const std::string& className, const RoomControllerStart& start) const {
    auto it = factories_.find(className);
    if (it == factories_.end()) {
        platform::logWarn("room", "no room controller registered as {}", className);
        return nullptr;
    }
    // registerClass() stores no empty factory, so this call always has a target.
    return it->second(start);
}
