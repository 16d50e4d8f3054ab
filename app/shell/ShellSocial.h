// What the shell asks of the WeChat SDK.
#pragma once

namespace orvi::shell {

// Whether WeChat can be used on this device.
bool isWXAppInstalled();

}  // namespace orvi::shell
