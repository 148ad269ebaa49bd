/*
 * Manages the Linux autostart desktop entry. entry_path picks the file, entry_text builds it, and
 * enable_autostart_entry writes it atomically. To build the Exec value, the executable path is
 * quoted as one argument and then escaped as a string value. read_exec_path undoes the two layers
 * in the opposite order: unescape_value, then unquote_argument. autostart_entry_enabled reads the
 * file and compares the path it recovers with the expected executable. Disabling deletes the file.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <system_error>

#include "platform/atomic_file.hpp"
#include "platform/autostart_entry.hpp"

namespace veltor::platform {

namespace {
std::string errno_text(int error) { return std::generic_category().message(error); }
}  // namespace

namespace desktop_entry {

namespace {

// The quoting of one Exec argument: inside double quotes a backslash goes before `"`, `` ` ``,
// `$` and `\`; a literal percent sign is written "%%" (a lone "%" starts a field code).
std::string quote_argument(std::string_view text) {
  // For example, /opt/a$b%c becomes "/opt/a\$b%%c", with the surrounding quotes included.
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

// The escaping of every string value, applied after the quoting: a backslash doubled, line
// breaks, tabs and carriage returns by name (so no value can start a line of its own), a
// leading space as "\s" (readers trim spaces after "=").
std::string escape_value(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case ' ': out += i == 0 ? "\\s" : " "; break;
      default: out += c;
    }
  }
  return out;
}

// Reverses escape_value. A backslash before an unknown letter is kept together with that letter,
// and so is a lone backslash at the very end, so unquote_argument still sees them.
std::string unescape_value(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[++i];
    switch (next) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += '\\'; out += next;
    }
  }
  return out;
}

// Reverses quote_argument. The text must start with a quote, and only the four escapable
// characters may follow a backslash. A percent sign must be doubled, and after the closing quote
// only spaces and tabs may stand.
Result<std::string> unquote_argument(std::string_view text) {
  if (text.empty() || text.front() != '"') return fail("Exec is not a quoted path");
  std::string out;
  std::size_t i = 1;
  for (; i < text.size() && text[i] != '"'; ++i) {
    char c = text[i];
    if (c == '\\') {
      if (i + 1 == text.size()) return fail("Exec ends inside an escape");
      char next = text[++i];
      if (next != '"' && next != '`' && next != '$' && next != '\\') {
        return fail("Exec holds an unknown escape");
      }
      out += next;
    } else if (c == '%') {
      if (i + 1 == text.size() || text[i + 1] != '%') return fail("Exec holds a field code");
      out += '%';
      ++i;
    } else {
      out += c;
    }
  }
  // The loop stops at the closing quote or at the end of the text; reaching the end means the
  // argument was never closed.
  if (i == text.size()) return fail("Exec has no closing quote");
  for (++i; i < text.size(); ++i) {
    if (text[i] != ' ' && text[i] != '\t') return fail("Exec holds more than the path");
  }
  return out;
}

// Spaces and tabs are trimmed at both ends, but a carriage return only at the end, so lines of a
// file with CRLF line ends still match.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

// A relative XDG_CONFIG_HOME falls back to HOME rather than failing. For example, with
// HOME=/home/u and product App the result is /home/u/.config/autostart/App.desktop.
Result<std::filesystem::path> entry_path(std::string_view product_name) {
  std::filesystem::path config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // Relative values are invalid and must be ignored.
  if (xdg && xdg[0] == '/') {
    config = xdg;
  } else if (home && home[0] == '/') {
    config = std::filesystem::path(home) / ".config";
  } else {
    return fail("cannot determine the user's configuration folder");
  }
  return config / "autostart" / (std::string(product_name) + ".desktop");
}

// The path is quoted first and escaped second. For example, /a\b is quoted to "/a\\b", which is
// then escaped to "/a\\\\b".
std::string entry_text(std::string_view product_name, const std::filesystem::path& executable) {
  return "[Desktop Entry]\nType=Application\nName=" + escape_value(product_name) +
         "\nExec=" + escape_value(quote_argument(executable.string())) + "\n";
}

Result<std::filesystem::path> read_exec_path(std::string_view entry_text) {
  std::istringstream lines{std::string(entry_text)};
  std::string line;
  bool in_main_group = false;
  // A group header switches in_main_group, and keys outside [Desktop Entry] are skipped. The first
  // Exec key inside the group decides the result, whether or not it parses.
  while (std::getline(lines, line)) {
    std::string_view view = trim(line);
    if (!view.empty() && view.front() == '[') {
      in_main_group = view == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    auto equals = view.find('=');
    if (equals == std::string_view::npos || trim(view.substr(0, equals)) != "Exec") continue;
    // The string-value escaping is undone before the quoting, the reverse of the order entry_text
    // applied them.
    auto value = unescape_value(trim(view.substr(equals + 1)));
    auto path = unquote_argument(value);
    if (!path) return path.error();
    return std::filesystem::path(*path);
  }
  return fail("the entry has no Exec key");
}

}  // namespace desktop_entry

Result<void> enable_autostart_entry(std::string_view product_name,
                                    const std::filesystem::path& executable) {
  auto path = desktop_entry::entry_path(product_name);
  if (!path) return path.error();
  std::error_code ec;
  // create_directories also succeeds when the folder already exists. replace_file_atomically
  // requires the folder to exist.
  std::filesystem::create_directories(path->parent_path(), ec);
  if (ec) return fail("cannot create the autostart folder: " + ec.message());
  // The mode 0644 lets the owner read and write and everyone else read.
  auto written = replace_file_atomically(*path, desktop_entry::entry_text(product_name, executable),
                                        0644);
  if (!written) return fail("cannot write the autostart entry: " + written.error().message);
  return {};
}

Result<void> disable_autostart_entry(std::string_view product_name) {
  auto path = desktop_entry::entry_path(product_name);
  if (!path) return path.error();
  // A missing entry makes unlink fail with ENOENT, which is reported like any other error.
  if (::unlink(path->c_str()) != 0) {
    return fail("cannot delete the autostart entry: " + errno_text(errno));
  }
  return {};
}

Result<bool> autostart_entry_enabled(std::string_view product_name,
                                     const std::filesystem::path& executable) {
  auto path = desktop_entry::entry_path(product_name);
  if (!path) return path.error();
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing file means disabled; any other failure to open is an error.
    if (errno == ENOENT) return false;
    return fail("cannot read the autostart entry: " + errno_text(errno));
  }
  std::string text;
  char buffer[4096];
  ssize_t n;
  // Reads until end of file or a real error, retrying reads interrupted by a signal. n keeps the
  // last result for the check below.
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
  }
  // errno is saved before close can overwrite it.
  int error = errno;
  ::close(fd);
  if (n < 0) return fail("cannot read the autostart entry: " + errno_text(error));
  auto exec = desktop_entry::read_exec_path(text);
  // An entry that cannot be parsed, or one naming another executable, counts as disabled rather
  // than failing. The paths are compared as values, without resolving links.
  return exec && *exec == executable;
}

}  // namespace veltor::platform
