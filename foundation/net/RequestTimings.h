// Time-outs of the request layer. The defaults are the service's; tests may shorten them.
#pragma once

namespace orvi {

struct RequestTimings {
    double jsonSeconds = 8.0;     // JSON POST and GET
    double uploadSeconds = 60.0;  // multipart uploads

    static RequestTimings& shared() {
        static RequestTimings timings;
        return timings;
    }
};

}  // namespace orvi
