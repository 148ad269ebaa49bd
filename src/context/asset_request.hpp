#pragma once
// Answers the web view's requests for the interface's own origin from the asset table.
#include <string>
#include <string_view>

#include "context/asset_table.hpp"
#include "framework/context.hpp"

namespace veltor::context {

// The path that a requested address names: query and fragment cut, the origin (or any
// "scheme://authority") stripped, one trailing "/" removed, percent-decoded (ill-formed UTF-8
// replaced), then "index.html" when empty, else without its leading "/".
std::string request_path(std::string_view address, std::string_view origin);

// "/" followed by the path's components, which "/" and "\" both separate; empty ones vanish.
std::string asset_key(std::string_view path);

// Status 200 with the first of the path's key, the key + ".html", the key + "/index.html"
// and "/index.html" that is found and decompresses; status 500 "asset not found: <path>" when
// none does.
framework::AssetResponse answer_asset_request(const AssetTable& table, std::string_view address,
                                              std::string_view origin);

// The table's answers as the framework's handler; the table must outlive it.
framework::AssetHandler make_asset_handler(const AssetTable& table);

}  // namespace veltor::context
