// The base of the media session: the list of media listeners (Manager).
#pragma once

#include "sdk/Manager.h"

class BaseMediaManager : public Manager {
public:
    BaseMediaManager() = default;
    ~BaseMediaManager() override = default;
};
