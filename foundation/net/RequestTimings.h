// Time-outs of the request layer. The defaults are the service's; tests may shorten them.
#pragma once

#include "platform/core/Tunables.h"

namespace orvi {

struct RequestTimings : platform::Tunables<RequestTimings> {
    double jsonSeconds = 8.0;         // JSON POST and GET
    double uploadSeconds = 60.0;      // multipart uploads
    double handUploadSeconds = 30.0;  // the hand-built log-file upload
};

}  // namespace orvi
