/*
 * Reports false on every call, without asking the device.
 */
#include "app/shell/ShellSocial.h"

namespace orvi::shell {

bool isWXAppInstalled() {
    return false;
}

}  // namespace orvi::shell
