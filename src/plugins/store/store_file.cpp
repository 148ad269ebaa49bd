#include "plugins/store/store_file.hpp"

#include <system_error>

#include "base/json_parse.hpp"
#include "platform/atomic_file.hpp"

namespace veltor::store_file {

namespace {

// Bytes the parser would take as the end of the text (a NUL) or skip silently (a byte order
// mark): such a file was not written by us.
bool acceptable_bytes(std::string_view text) {
  return !text.starts_with("\xEF\xBB\xBF") && text.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<Json::object_t> parse(std::string_view text) {
  if (!acceptable_bytes(text)) return std::nullopt;
  auto parsed = parse_json(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(parsed->get_ref<Json::object_t&>());
}

std::string text(const Json::object_t& members) {
  // A view of the members would be cheaper, but the serialiser takes only a whole value.
  return Json(members).dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

Contents read(const std::filesystem::path& file) { return platform::read_whole_file(file); }

Result<void> replace(const std::filesystem::path& file, std::string_view text) {
  const auto folder = file.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail("cannot create the folder " + folder.string() + ": " + ec.message());
  return platform::replace_file_atomically(file, text, 0600);
}

}  // namespace veltor::store_file
