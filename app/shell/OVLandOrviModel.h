// The record of a sign-in URL "landorviclient://?land_username=…&land_password=…&land_room_alias=…"
// (AppDelegate::landOrviPrasaURL). Nothing opens such URLs today. The password is never logged
// or printed: the record has no text form, and a refused URL is logged with the reason only (D1).
#pragma once

#include <optional>
#include <string>

struct OVLandOrviModel {
    std::optional<std::string> land_username;
    std::optional<std::string> land_password;
    std::optional<std::string> land_room_alias;
};
