/*
 * Builds the log record of one service request and moves it to and from a keyed archive.
 * initWithSdk() fills a record from its arguments; encodeWithCoder() writes those same fields
 * under fixed text keys, and initWithCoder() reads them back by the same keys. A field added to
 * the record needs a line in all three, or it is lost on the way through the archive.
 */
#include "foundation/log/OVLog.h"

// Many neighbouring parameters share a type, so two swapped arguments still compile; check the
// order at each call. The texts are taken by value and moved into the record, which spares a
// second copy.
OVLog OVLog::initWithSdk(int64_t sdk, std::optional<std::string> nameSpace,
                         std::optional<std::string> roomSdkID, std::optional<std::string> userID,
                         int64_t role, std::optional<std::string> nickName,
                         std::optional<std::string> platform, std::optional<std::string> os,
                         std::optional<std::string> clientIP, std::optional<std::string> account,
                         std::optional<std::string> requestArgs, std::optional<std::string> requestType,
                         std::optional<std::string> requestURL, std::optional<std::string> replyArgs,
                         int64_t requestBeginTime, int64_t requestEndTime, int64_t httpCode,
                         std::optional<std::string> errorInfo) {
    OVLog log;
    log.sdk = sdk;
    log.nameSpace = std::move(nameSpace);
    log.room_sdk_id = std::move(roomSdkID);
    log.user_id = std::move(userID);
    log.role = role;
    log.nickname = std::move(nickName);
    log.platform = std::move(platform);
    log.os = std::move(os);
    log.client_ip = std::move(clientIP);
    log.account = std::move(account);
    log.request_args = std::move(requestArgs);
    log.request_type = std::move(requestType);
    log.request_url = std::move(requestURL);
    log.reply_args = std::move(replyArgs);
    // Both times are stored as given, with no conversion and no check that the end follows the
    // beginning.
    log.request_begintime = requestBeginTime;
    log.request_endtime = requestEndTime;
    log.http_code = httpCode;
    log.error_info = std::move(errorInfo);
    return log;
}

void OVLog::encodeWithCoder(::platform::KeyedArchiver& coder) const {
    // The keys are the stored format and differ from the field names, as "kroomSdkId" does from
    // room_sdk_id. Changing one here alone makes initWithCoder() look for a key that was not
    // written, and changing it in both places cuts off archives saved earlier.
    coder.encodeString(nameSpace, "knameSpace");
    coder.encodeString(room_sdk_id, "kroomSdkId");
    coder.encodeString(user_id, "kuserId");
    coder.encodeString(nickname, "knickname");
    coder.encodeString(platform, "kplatform");
    coder.encodeString(os, "kos");
    coder.encodeString(client_ip, "kclientIp");
    coder.encodeString(account, "kaccount");
    coder.encodeString(request_args, "krequestArgs");
    coder.encodeString(request_type, "krequestType");
    coder.encodeString(request_url, "krequestUrl");
    coder.encodeString(reply_args, "kreplyArgs");
    coder.encodeString(error_info, "kerrorInfo");
    coder.encodeInteger(sdk, "ksdk");
    coder.encodeInteger(role, "krole");
    coder.encodeInteger(request_begintime, "krequestBegintime");
    coder.encodeInteger(request_endtime, "krequestEndtime");
    coder.encodeInteger(http_code, "khttpCode");
}

// Works on an existing record and overwrites each archived field, so nothing set before the call
// survives in them.
void OVLog::initWithCoder(const ::platform::KeyedUnarchiver& coder) {
    nameSpace = coder.decodeString("knameSpace");
    room_sdk_id = coder.decodeString("kroomSdkId");
    user_id = coder.decodeString("kuserId");
    nickname = coder.decodeString("knickname");
    platform = coder.decodeString("kplatform");
    os = coder.decodeString("kos");
    client_ip = coder.decodeString("kclientIp");
    account = coder.decodeString("kaccount");
    request_args = coder.decodeString("krequestArgs");
    request_type = coder.decodeString("krequestType");
    request_url = coder.decodeString("krequestUrl");
    reply_args = coder.decodeString("kreplyArgs");
    error_info = coder.decodeString("kerrorInfo");
    // The numbers must be read with the integer call that matches how they were written.
    sdk = coder.decodeInteger("ksdk");
    role = coder.decodeInteger("krole");
    request_begintime = coder.decodeInteger("krequestBegintime");
    request_endtime = coder.decodeInteger("krequestEndtime");
    http_code = coder.decodeInteger("khttpCode");
}
