/*
 * Registers the role controllers, then makes four of them by class name through the shared
 * registry, each with its role number in the start record. Every object made must report the class
 * name it was asked for, and its type decides which further check applies.
 */
#include "live/roles/RoleControllers.h"

#include "live/roles/AssitantInteractiveViewController.h"
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/room/RoomControllerRegistry.h"

#include <gtest/gtest.h>

// The entry finds each role's controller under its class name, and the followers tell their role.
TEST(RoleControllers, EachRoleIsRegisteredUnderItsClassName) {
    orvi::registerRoleControllers();
    struct Case {
        const char* className;
        int64_t role;
        bool takesTheStage;
    };
    for (const Case& c : {Case{"TeacherInteractiveViewController", 1, true},
                          Case{"StudentInteractiveViewController", 2, true},
                          Case{"AssitantInteractiveViewController", 3, true},
                          Case{"ListenerInteractiveViewController", 4, false}}) {
        SCOPED_TRACE(c.className);
        RoomControllerStart start;
        start.role = c.role;
        auto controller = RoomControllerRegistry::shared().make(c.className, start);
        ASSERT_TRUE(controller);
        EXPECT_EQ(controller->className(), c.className);
        // takesTheStage is compared only for followers. A controller that is not one must be the
        // teacher's, and the table's value is then not read.
        if (auto follower = std::dynamic_pointer_cast<FollowerInteractiveViewController>(controller))
            EXPECT_EQ(follower->takesTheStage(), c.takesTheStage);
        else
            EXPECT_TRUE(std::dynamic_pointer_cast<TeacherInteractiveViewController>(controller));
        // The registry is shared, so the entry is replaced with nullptr once its row is checked.
        RoomControllerRegistry::shared().registerClass(c.className, nullptr);
    }
}
