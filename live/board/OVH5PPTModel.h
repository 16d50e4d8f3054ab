// The reply of the document conversion request and its converted-files record. The reply's `code`
// is "errorcode".
#pragma once

#include "platform/json/RecordFields.h"

#include <optional>
#include <string>
#include <vector>

struct OVFileTransModel {
    using Text = std::optional<std::string>;
    Text file_transfer_from;
    Text file_transfer_id;
    std::vector<std::string> file_transfer_result;  // the converted files
    Text file_transfer_root;                        // base address of the converted files
    Text file_transfer_to;

    bool operator==(const OVFileTransModel&) const = default;
    using Self = OVFileTransModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(file_transfer_from), ORVI_FIELD(file_transfer_id),
                                   ORVI_FIELD(file_transfer_result), ORVI_FIELD(file_transfer_root),
                                   ORVI_FIELD(file_transfer_to));
    }
};

struct OVH5PPTModel {
    std::optional<std::string> code;  // "2" converted, "0"/"1" queued, else failed
    std::optional<OVFileTransModel> data;
    std::optional<std::string> msg;

    bool operator==(const OVH5PPTModel&) const = default;
    using Self = OVH5PPTModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD_KEY(code, "errorcode"), ORVI_FIELD(data), ORVI_FIELD(msg));
    }
};
