// The room controller classes by name. The entry creates the controller of a role through this
// registry; each role controller registers a factory under its class name, and tests register
// their own. A factory receives what the controller starts from (role code, room record, app-URL
// record) and returns the controller, ready to be presented. Main thread.
#pragma once

#include "foundation/records/OVRoomModel.h"
#include "live/tools/OVURLRoomInfoModel.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

// What a room controller is given before it is presented.
struct RoomControllerStart {
    int64_t role = 0;  // 1 teacher, 2 student, 3 assistant, 4 listener
    OVRoomModel roomModel;
    std::optional<OVURLRoomInfoModel> tempRoomModel;  // set for an entry from an app URL
};

class RoomControllerRegistry {
public:
    using Factory = std::function<std::shared_ptr<platform::ViewController>(const RoomControllerStart&)>;

    static RoomControllerRegistry& shared();

    // Registers (or replaces, or with an empty factory removes) the factory of a class.
    void registerClass(const std::string& className, Factory factory);
    // A new controller of the class, or nothing (logged) when none is registered.
    std::shared_ptr<platform::ViewController> make(const std::string& className,
                                                   const RoomControllerStart& start) const;

private:
    RoomControllerRegistry() = default;
    std::map<std::string, Factory> factories_;
};
