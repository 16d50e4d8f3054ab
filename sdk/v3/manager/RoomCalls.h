// What the room managers (members, chat, RPCs, packages, statuses) share: the session and the two
// gates, refusals with the SDK operation error, the signalling POST with the session token, and
// the socket send of a framed body.
//
// The room gate is the user manager's isLogin (connected and logged into the room), the link gate
// the connection manager's isConnect.
#pragma once

#include "platform/core/SourceLocation.h"
#include "platform/json/Json.h"
#include "sdk/ReceiptDelegate.h"
#include "sdk/mm/signal/PackageType.h"
#include "sdk/v3/manager/Session.h"
#include "sdk/v3/manager/SignalHttp.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvi {

inline constexpr const char* kNotInRoom = "没登录房间";
inline constexpr const char* kNotConnected = "没有建立连接";

// The open session, or nothing (without the connection manager's console line).
std::shared_ptr<Session> currentSession();
std::string currentSessionId();
bool roomGate();
bool linkGate();

// Gives the receipt, when there is one, the SDK operation error (-51) with the reason, located at
// the caller.
void refuse(const std::shared_ptr<ReceiptDelegate>& receipt, std::string_view reason,
            platform::SourceLocation where = platform::SourceLocation::current());

// The body with "session_token" (the open session's, or empty) added last.
platform::Json withSessionToken(platform::Json body);

// Whether the push the service makes of a call's body stays within the package limit (100000
// bytes): the body's compact JSON text plus `kPushEnvelopeBytes` for the service's own fields. A
// call that does not fit is refused before it is sent (`kPushTooLong`), since every member's link
// would otherwise meet a package it cannot take.
inline constexpr std::size_t kPushEnvelopeBytes = 1024;
inline constexpr const char* kPushTooLong = "消息过长，推送不能超过100000字节";
bool pushFits(const platform::Json& body);

// POSTs `body` plus "session_token" to `url` on the signalling call time-out (3 s); a body whose
// push would not fit is refused (a transport failure with the reason, or the receipt's error).
void postRoomCall(const std::string& url, platform::Json body, std::function<void(SignalReply)> done,
                  platform::SourceLocation where = platform::SourceLocation::current());
// The forms with a receipt, of nothing or of what `successValue` makes of the reply (see
// `completion`); a body that does not fit is refused to the receipt.
void postRoomCall(const std::string& url, platform::Json body, std::shared_ptr<Receipt<>> receipt,
                  platform::SourceLocation where = platform::SourceLocation::current());
void postRoomCall(const std::string& url, platform::Json body,
                  const std::shared_ptr<ReceiptDelegate>& receipt, std::function<void(SignalReply)> done,
                  platform::SourceLocation where);
template <class T>
void postRoomCall(const std::string& url, platform::Json body, std::shared_ptr<Receipt<T>> receipt,
                  std::type_identity_t<std::function<T(const SignalReply&)>> successValue,
                  platform::SourceLocation where = platform::SourceLocation::current()) {
    const std::shared_ptr<ReceiptDelegate> refused = receipt;
    postRoomCall(url, std::move(body), refused, completion(std::move(receipt), std::move(successValue)),
                 where);
}

// Frames the body's compact JSON as `type` and hands it to the link. False (nothing sent) when the
// framer refuses the body (1020 bytes or more).
bool sendFramed(PackageType type, const platform::Json& body);

// The reason given to a completion when the framer refuses a socket body.
inline constexpr const char* kBodyTooLong = "消息体过长，不能超过1019字节";

// The socket form of a send: frames and hands over the body, then completes the receipt — with
// no value, or with the operation error kBodyTooLong when the framer refused the body.
void sendOverSocket(PackageType type, const platform::Json& body, const std::shared_ptr<Receipt<>>& receipt,
                    platform::SourceLocation where = platform::SourceLocation::current());

// The reply text parsed as JSON (nothing when there is no text or it does not parse).
std::optional<platform::Json> replyJson(const SignalReply& reply);

}  // namespace orvi
