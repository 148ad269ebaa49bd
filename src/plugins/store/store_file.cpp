#include "plugins/store/store_file.hpp"

#include <system_error>

#include "platform/atomic_file.hpp"

namespace veltor::store_file {

namespace {

// The depth the page's side of the original store accepted; deeper files count as damaged,
// and it keeps the recursive serialiser well inside the stack.
constexpr int kMaxDepth = 128;

// Raw scan, outside strings, for the nesting depth and for bytes the parser would take as
// the end of the text (a NUL) or skip silently (a byte order mark).
bool acceptable_shape(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return false;
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (c == '\0') return false;
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxDepth) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}


}  // namespace

std::optional<Json::object_t> parse(std::string_view text) {
  if (!acceptable_shape(text)) return std::nullopt;
  Json parsed = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return std::nullopt;  // a discarded parse is not an object either
  return std::move(parsed.get_ref<Json::object_t&>());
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
