#include "live/room/OVBaseLiveViewController.h"

#include "foundation/device/OVPingTester.h"
#include "foundation/device/OVSysInfoTool.h"
#include "foundation/device/UIDevice+OVDevice.h"
#include "foundation/log/MediaEngineFacts.h"
#include "foundation/log/OVHardwareInfoModel.h"
#include "foundation/log/OVLogManager.h"
#include "foundation/log/OVUILayerLogTool.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/session/RootClass.h"
#include "live/room/OrviLiveUIManager.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/OperationQueue.h"
#include "platform/device/Device.h"
#include "platform/device/Telephony.h"
#include "platform/net/Settings.h"
#include "platform/ui/Application.h"
#include "platform/web/WebView.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace {

constexpr double kLog30Seconds = 30.0;
constexpr double kNetInfoSeconds = 5.0;
constexpr size_t kPingsPerRecord = 10;
constexpr const char* kDefaultPingHost = "www.orvi.example";

std::string text(const std::optional<std::string>& value) {
    return value.value_or(std::string());
}

}  // namespace

int64_t RoomNetType::cellular(const std::string& carrierName, const std::optional<std::string>& generation) {
    static const char* const kCarriers[] = {"移动运营商", "联通运营商", "电信运营商"};
    static const char* const kGenerations[] = {"4G", "3G", "2G"};
    for (int64_t c = 0; c < 3; ++c) {
        if (carrierName != kCarriers[c]) continue;
        for (int64_t g = 0; g < 3; ++g) {
            if (generation == kGenerations[g]) return 1 + c + 3 * g;
        }
        return kNone;
    }
    return kOtherCarrier;
}

void OVBaseLiveViewController::Samples::append(platform::Json value) {
    std::lock_guard lock(mu);
    list.push_back(std::move(value));
}

platform::Json OVBaseLiveViewController::Samples::snapshot() const {
    std::lock_guard lock(mu);
    return list;
}

void OVBaseLiveViewController::Samples::clear() {
    std::lock_guard lock(mu);
    list = platform::Json::array();
}

OVBaseLiveViewController::Identity OVBaseLiveViewController::identityFor(
    const std::optional<OVURLRoomInfoModel>& urlRoom) {
    Identity identity;
    auto session = RootClass::rootEntity();
    const OVUser* user = session && session->user ? &*session->user : nullptr;
    if (urlRoom) {
        identity.userID = text(urlRoom->login_id);
    } else if (user) {
        identity.userID = std::to_string(user->userId);
    }
    if (user && user->userNickname && !user->userNickname->empty()) {
        identity.userName = *user->userNickname;
    } else if (urlRoom) {
        identity.userName = text(urlRoom->user_nickname);
    }
    if (session) identity.device = text(session->device);
    return identity;
}

OVBaseLiveViewController::OVBaseLiveViewController(const RoomControllerStart& start)
    : role(start.role),
      roomModel(start.roomModel),
      tempRoomModel(start.tempRoomModel),
      identity_(identityFor(start.tempRoomModel)),
      taskQueue_(platform::OperationQueue::create("taskQueue", 1)) {}

OVBaseLiveViewController::~OVBaseLiveViewController() {
    stopPing();
    stopGetSysInfo();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// ---- Action log ---------------------------------------------------------------------------------

void OVBaseLiveViewController::saveLog(int32_t level, int32_t code, const std::any& log,
                                       const std::string& fileName) {
    OVUILayerLogTool::saveLog(level, code, log, identity_.device, identity_.userID, identity_.userName,
                              text(roomModel.room_id), text(roomModel.room_name), fileName);
}

void OVBaseLiveViewController::saveMethodLog(const std::string& text) {
    saveLog(1, 643, text, kGeneralLog);
}

void OVBaseLiveViewController::uplog(const std::string& fileName) {
    if (!OVBasePost::hasNetWork()) return;
    auto& manager = OVLogManager::instance();
    auto path = manager.creatFile(fileName);
    if (!path) return;
    std::error_code ec;
    const auto size = std::filesystem::file_size(*path, ec);
    if (ec || size == 0) return;
    manager.uplogWithNickName(identity_.userName, identity_.userID, text(roomModel.room_id),
                              text(roomModel.room_name), fileName);
}

void OVBaseLiveViewController::logCheckUp() {
    saveMethodLog("MARK: -[OVBaseLiveViewController logCheckUp], " + std::to_string(__LINE__));
    uplog(kSdkLog);
    uplog(kGeneralLog);
}

void OVBaseLiveViewController::onError(int32_t level, int64_t code, const std::string& text) {
    // Engine codes fit the record's 32-bit type.
    const auto type = static_cast<int32_t>(code);
    if (level >= 0) {
        saveLog(1, type, text, kSdkLog);
        return;
    }
    saveLog(2, type, text, kSdkLog);
    logCheckUp();
}

void OVBaseLiveViewController::OrviSdkFLogInfo(const platform::Json& userInfo) {
    if (auto hook = OrviLiveUIManager::sharedInstance().documentErrorMsg()) hook(userInfo);
    if (userInfo.is_null()) return;
    platform::Json picked = platform::Json::object();
    if (userInfo.is_object()) {
        static const std::pair<const char*, const char*> kKeys[] = {
            {"line", platform::kWKJavaScriptExceptionLineNumber},
            {"msg", platform::kWKJavaScriptExceptionMessage},
            {"url", platform::kWKJavaScriptExceptionSourceURL},
        };
        for (const auto& [name, key] : kKeys) {
            auto it = userInfo.find(key);
            if (it != userInfo.end() && !it->is_null()) picked[name] = *it;
        }
    }
    saveLog(2, 624, platform::dumpJson(picked.empty() ? userInfo : picked), kGeneralLog);
    uplog(kGeneralLog);
}

// ---- Task queue ---------------------------------------------------------------------------------

void OVBaseLiveViewController::addTaskToQueue(std::function<void()> task) {
    std::lock_guard lock(taskMu_);
    if (taskQueue_) taskQueue_->addOperation(std::move(task));
}

void OVBaseLiveViewController::OVApplicationBecomeActive() {
    std::lock_guard lock(taskMu_);
    if (taskQueue_) taskQueue_->setSuspended(false);
}

void OVBaseLiveViewController::OVApplicationEnterBackground() {
    std::lock_guard lock(taskMu_);
    if (taskQueue_) taskQueue_->setSuspended(true);
}

void OVBaseLiveViewController::observeApplicationState() {
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<OVBaseLiveViewController>(weak.lock()); };
    center.addObserver(shared_from_this(), platform::kApplicationWillEnterForegroundNotification,
                       [self](const platform::Notification&) {
                           if (auto room = self()) room->OVApplicationBecomeActive();
                       });
    center.addObserver(shared_from_this(), platform::kApplicationDidEnterBackgroundNotification,
                       [self](const platform::Notification&) {
                           if (auto room = self()) room->OVApplicationEnterBackground();
                       });
}

void OVBaseLiveViewController::dropTaskQueue() {
    std::shared_ptr<platform::OperationQueue> queue;
    {
        std::lock_guard lock(taskMu_);
        queue.swap(taskQueue_);
    }
    if (queue) queue->cancelAllOperations();
}

// ---- Phone calls --------------------------------------------------------------------------------

void OVBaseLiveViewController::detectCall() {
    callCenter_ = platform::CallCenter::create();
    std::weak_ptr<ViewController> weak = weak_from_this();
    callCenter_->setCallEventHandler([weak](const platform::Call& call) {
        auto self = std::static_pointer_cast<OVBaseLiveViewController>(weak.lock());
        if (!self) return;
        if (call.callState == platform::kCallStateDisconnected) {
            self->callEnd();
        } else if (call.callState == platform::kCallStateIncoming ||
                   call.callState == platform::kCallStateDialing) {
            self->callStart();
        }
    });
}

// ---- Samples ------------------------------------------------------------------------------------

void OVBaseLiveViewController::outAveBandwidthSendBandwidth(int64_t send, int64_t recv) {
    downUploadArr_.append({{"down", recv}, {"upload", send}});
}

void OVBaseLiveViewController::addVolumValue(int64_t level, const std::string& aidVid) {
    std::lock_guard lock(volumArr_.mu);
    for (auto& entry : volumArr_.list) {
        if (entry.is_object() && !entry.empty() && entry.begin().key() == aidVid) {
            entry.begin().value().push_back(level);
            return;
        }
    }
    volumArr_.list.push_back({{aidVid, platform::Json::array({level})}});
}

void OVBaseLiveViewController::pingSummonry(const std::vector<int64_t>&) {}

void OVBaseLiveViewController::addPingSample(float milliseconds) {
    pingArr_.push_back(static_cast<int64_t>(std::trunc(milliseconds)));
    if (pingArr_.size() < kPingsPerRecord) return;
    saveLog(1, 623, platform::dumpJson(platform::Json(pingArr_)), kGeneralLog);
    pingSummonry(pingArr_);
    pingArr_.clear();
}

void OVBaseLiveViewController::getHardwareInfo() {
    const auto& device = platform::Device::current();
    auto hardware = OVHardwareInfoModel::create();
    hardware.os = "iOS " + OVDevice::getSystemVersion(device);
    hardware.version = orvi::mediaEngineNamespace();
    hardware.systemName = OVDevice::getDeviceType(device);
    hardware.sdkVersion = orvi::mediaEngineVersion();
    saveLog(1, 500, platform::dumpJson(platform::writeRecord(hardware)), kGeneralLog);
    uplog(kGeneralLog);
}

void OVBaseLiveViewController::startPing() {
    stopPing();
    const std::string host = platform::Settings::shared().string("log", "pingHost", kDefaultPingHost);
    pingTester_ = OVPingTester::initWithHostName(host);
    std::weak_ptr<ViewController> weak = weak_from_this();
    pingTester_->pingTesterBlock = [weak](float milliseconds, const std::optional<platform::PingError>&) {
        if (auto self = std::static_pointer_cast<OVBaseLiveViewController>(weak.lock()))
            self->addPingSample(milliseconds);
    };
    pingTester_->startPing();
}

void OVBaseLiveViewController::stopPing() {
    if (!pingTester_) return;
    pingTester_->pingTesterBlock = nullptr;
    pingTester_->stopPing();
    pingTester_.reset();
}

void OVBaseLiveViewController::startGetSysInfo() {
    stopGetSysInfo();
    sysInfoTool_ = OVSysInfoTool::create();
    std::weak_ptr<ViewController> weak = weak_from_this();
    sysInfoTool_->infoBlock = [weak](int32_t cpu, int32_t, int32_t memory, int32_t) {
        auto self = std::static_pointer_cast<OVBaseLiveViewController>(weak.lock());
        if (!self) return;
        self->sCpuArr_.append(cpu);
        self->sMemArr_.append(memory);
    };
    sysInfoTool_->startGetInfo();
}

void OVBaseLiveViewController::stopGetSysInfo() {
    if (!sysInfoTool_) return;
    sysInfoTool_->infoBlock = nullptr;
    sysInfoTool_->stopGetInfo();
    sysInfoTool_.reset();
}

void OVBaseLiveViewController::startGetNetInfo() {
    // The timer stops when the controller goes, so its task may use `this`.
    timeNet5_.startRepeating(kNetInfoSeconds, [this] { getNetInfo(); });
}

void OVBaseLiveViewController::endGetNetInfo() {
    timeNet5_.stop();
}

void OVBaseLiveViewController::startLog30() {
    time30_.startRepeating(kLog30Seconds, [this] { upload30Log(); });
}

void OVBaseLiveViewController::endLog30() {
    time30_.stop();
}

int64_t OVBaseLiveViewController::netType() const {
    std::lock_guard lock(netMu_);
    return netType_;
}

int64_t OVBaseLiveViewController::netData() const {
    std::lock_guard lock(netMu_);
    return netData_;
}

void OVBaseLiveViewController::getNetInfo() {
    netTypeArr_.append(netType());
    netDataArr_.append(netData());
}

void OVBaseLiveViewController::upload30Log() {
    if (!OVBasePost::hasNetWork()) return;
    saveMethodLog("MARK: -[OVBaseLiveViewController upload30Log], " + std::to_string(__LINE__));
    using platform::dumpJson;
    using platform::Json;
    saveLog(1, 614, dumpJson(Json{{"sCpu", sCpuArr_.snapshot()}, {"sMem", sMemArr_.snapshot()}}),
            kGeneralLog);
    saveLog(1, 618, dumpJson(Json{{"band", downUploadArr_.snapshot()}, {"volume", volumArr_.snapshot()}}),
            kGeneralLog);
    saveLog(1, 646, dumpJson(Json{{"netType", netTypeArr_.snapshot()}, {"netData", netDataArr_.snapshot()}}),
            kGeneralLog);
    logCheckUp();
    for (Samples* samples : {&downUploadArr_, &sCpuArr_, &sMemArr_, &volumArr_, &netTypeArr_, &netDataArr_})
        samples->clear();
}

void OVBaseLiveViewController::netWorkStatus(int32_t status) {
    saveMethodLog("MARK: -[OVBaseLiveViewController netWorkStatus:], " + std::to_string(__LINE__));
    const auto& device = platform::Device::current();
    auto setNet = [this](int64_t type, int64_t data) {
        std::lock_guard lock(netMu_);
        netType_ = type;
        netData_ = data;
    };
    switch (status) {
        case kUnknown:
        case kNotReachable:
            setNet(RoomNetType::kNone, 0);
            saveLog(2, 615, platform::dumpJson(platform::Json{{"connect", 0}}), kGeneralLog);
            return;
        case kCellular:
            setNet(RoomNetType::cellular(OVDevice::getOperatorInfomation(device),
                                         OVDevice::getWWANInfomation(device)),
                   OVDevice::getSignalStrength(device));
            saveLog(1, 615, platform::dumpJson(platform::Json{{"connect", 2}}), kGeneralLog);
            logCheckUp();
            return;
        case kWifi:
            setNet(RoomNetType::kWifi, OVDevice::getSignalStrength(device));
            saveLog(1, 615, platform::dumpJson(platform::Json{{"connect", 1}}), kGeneralLog);
            logCheckUp();
            return;
        default:
            return;
    }
}
