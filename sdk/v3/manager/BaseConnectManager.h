// The connection manager's session, subscribe record and reachability watch.
#pragma once

#include "sdk/BaseReceiptManager.h"
#include "sdk/v3/manager/OVReachability.h"
#include "sdk/v3/manager/Session.h"
#include "sdk/v3/manager/V3_SessionBean.h"

#include <memory>

class BaseConnectManager : public ReceiptManager<> {
protected:
    std::shared_ptr<Session> session_;
    Subscribe subscribe_;
    std::shared_ptr<OVReachability> internetReachability_;
};
