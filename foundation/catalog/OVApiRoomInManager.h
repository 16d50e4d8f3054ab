// The live library's catalogue of addresses and its small store of deployment settings: product id,
// debug switch, private-deployment addresses, page-script version, user channel. URLs are built
// afresh on every call; a private base, when set, wins over the debug switch.
//
//   live API base   privateCloudURL | https API host (no path) | https test API host (no path)
//   room page base  privateCloudURL | https API host "/OVembed" | http test mobile page host "/OVembed"
//
// The initial private base comes from settings "app"."apiBasePrivate" (empty: none). Values put
// into page URLs are percent-encoded; an absent one is "". Properties are guarded by a lock, so any
// thread may read them.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class OVApiRoomInManager {
public:
    static OVApiRoomInManager& sharedInstance();

    bool isDebug() const;
    void setIsDebug(bool on);
    std::string product_id() const;
    void setProduct_id(std::string productId);
    std::optional<std::string> privateCloudURL() const;
    void setPrivateCloudURL(std::optional<std::string> url);
    std::optional<std::string> privateRoomStatusURL() const;
    void setPrivateRoomStatusURL(std::optional<std::string> url);
    std::optional<std::string> privatePPTListH5URL() const;
    void setPrivatePPTListH5URL(std::optional<std::string> url);
    std::optional<std::string> whiteH5URL() const;
    void setWhiteH5URL(std::optional<std::string> url);
    std::optional<std::string> userChannel() const;
    void setUserChannel(std::optional<std::string> channel);
    std::optional<std::string> ptvVersion() const;
    void setPtvVersion(std::optional<std::string> version);
    std::optional<std::string> answerH5URL() const;
    void setAnswerH5URL(std::optional<std::string> url);

    // Bases.
    std::string baseApi() const;
    std::string liveTeacherH5URL() const;

    // Endpoints on the live API base.
    std::string fileTransferURL() const { return endpoint("orvi/api/v2/task/transfer.do"); }
    std::string userUpdateInfoURL() const { return endpoint("orvi/api/user/update/info.do"); }
    std::string uploadrequestURL() const { return endpoint("orvi/logsys/client/v1/uploadrequest"); }
    std::string logfileUploadURL() const { return endpoint("orvi/logsys/client/v1/logfile/upload"); }
    std::string uploadErrorRequestURL() const { return endpoint("orvi/logsys/client/v1/uploaderrorrequest"); }
    std::string courseSelectURL() const { return endpoint("orvi/api/course/select.do"); }
    std::string courseEvaluationURL() const { return endpoint("orvi/api/course/comment/create.do"); }

    // Fixed addresses: the file upload on the production API host, and the log collector (settings
    // "log"."collectorUrl"). Neither follows the debug switch or a private base.
    std::string uploadURL() const;
    std::string clientproducerPushdataURL() const;

    // Pages. Without a page-script version the whiteboard page asks for "5.4".
    std::string whiteBoardH5URL() const;
    std::string pptListH5URLWithLoginID(const std::optional<std::string>& loginId,
                                        const std::optional<std::string>& roomId) const;
    std::string roomStatusWebURL(const std::optional<std::string>& time,
                                 const std::optional<std::string>& sta,
                                 const std::optional<std::string>& alias,
                                 const std::optional<std::string>& courseId,
                                 const std::optional<std::string>& loginId) const;

    OVApiRoomInManager(const OVApiRoomInManager&) = delete;
    OVApiRoomInManager& operator=(const OVApiRoomInManager&) = delete;

private:
    OVApiRoomInManager();  // initPrivate
    static std::string endpoint(std::string_view path);

    mutable std::mutex mu_;
    bool isDebug_ = false;
    std::string productId_;
    std::optional<std::string> privateCloudURL_;
    std::optional<std::string> privateRoomStatusURL_;
    std::optional<std::string> privatePPTListH5URL_;
    std::optional<std::string> whiteH5URL_;
    std::optional<std::string> userChannel_;
    std::optional<std::string> ptvVersion_;
    std::optional<std::string> answerH5URL_;
};
