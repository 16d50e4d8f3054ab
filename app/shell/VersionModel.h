// A product version as the service describes it (all texts). Nothing fills or reads it yet.
#pragma once

#include <string>

class VersionModel {
public:
    std::string product_version_id;
    std::string product_version_min_code;
    std::string product_version_content;
    std::string product_version_code;
    std::string product_version_download_url;
    std::string product_version_name;
};
