/*
 * Builds the single recorder on the first call to shared().
 */
#include "platform/av/ScreenRecorder.h"

namespace platform {

ScreenRecorder& ScreenRecorder::shared() {
    static ScreenRecorder recorder;
    return recorder;
}

}  // namespace platform
