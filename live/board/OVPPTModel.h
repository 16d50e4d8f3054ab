// A document of the teacher's document library with its conversion state. Five fields read other
// keys: "fileName" fills both names, "fileUrl" both addresses, "fileId" the document id. Every
// field is text except `transfer_type`.
#pragma once

#include "platform/json/RecordFields.h"

#include <cstdint>
#include <optional>
#include <string>

// A plain value with no behaviour of its own: the mapper works from the list that fields()
// returns, so a new member also needs an entry there to take part in JSON. The optional text
// members can tell a missing value from an empty string.
struct OVPPTModel {
    using Text = std::optional<std::string>;
    Text document_create_time;
    Text document_library_file_id;
    Text document_library_file_name;
    Text document_library_file_size;
    Text document_library_file_type_id;
    Text document_library_id;
    Text document_library_url;
    Text login_id;
    Text room_id;
    Text user_id;
    Text document_library_transfer_type;
    Text document_library_md5;
    Text document_function_id;
    Text document_id;
    Text document_name;
    Text document_type;
    Text document_upload_type;
    Text document_url;
    Text transfer_result;
    Text applicationId;
    Text fileCreateTime;
    Text fileMd5;
    Text fileSize;
    Text fileUploadId;
    Text flagDelete;
    Text path;
    Text target_type;
    // Not optional, so a 0 that was set cannot be told from one that never was.
    int32_t transfer_type = 0;

    // Compares every member, so two records of the same document are unequal as soon as one
    // detail, such as transfer_result, differs.
    bool operator==(const OVPPTModel&) const = default;
    using Self = OVPPTModel;
    // ORVI_FIELD takes the member's own name as the key, so renaming such a member changes the
    // JSON it matches; ORVI_FIELD_KEY fixes the key separately. When setting members by hand, keep
    // the two that share a key equal, since both stand for one JSON value.
    static constexpr auto fields() {
        return platform::fieldList(
            ORVI_FIELD(document_create_time), ORVI_FIELD(document_library_file_id),
            ORVI_FIELD_KEY(document_library_file_name, "fileName"), ORVI_FIELD(document_library_file_size),
            ORVI_FIELD(document_library_file_type_id), ORVI_FIELD(document_library_id),
            ORVI_FIELD_KEY(document_library_url, "fileUrl"), ORVI_FIELD(login_id), ORVI_FIELD(room_id),
            ORVI_FIELD(user_id), ORVI_FIELD(document_library_transfer_type), ORVI_FIELD(document_library_md5),
            ORVI_FIELD(document_function_id), ORVI_FIELD_KEY(document_id, "fileId"),
            ORVI_FIELD_KEY(document_name, "fileName"), ORVI_FIELD(document_type),
            ORVI_FIELD(document_upload_type), ORVI_FIELD_KEY(document_url, "fileUrl"),
            ORVI_FIELD(transfer_result), ORVI_FIELD(applicationId), ORVI_FIELD(fileCreateTime),
            ORVI_FIELD(fileMd5), ORVI_FIELD(fileSize), ORVI_FIELD(fileUploadId), ORVI_FIELD(flagDelete),
            ORVI_FIELD(path), ORVI_FIELD(target_type), ORVI_FIELD(transfer_type));
    }
};
