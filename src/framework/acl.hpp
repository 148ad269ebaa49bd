#pragma once
// The run-time permission authority: which "plugin:" commands a page may invoke, from which
// window and which origin. Built once from the resolved capability and read-only afterwards,
// so it is safe to read from any thread without a lock.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace veltor::framework::acl {

// A compiled window or webview label pattern: "*" matches any run of characters, "?" any one
// character, "\" makes the next character literal. Without wildcards it matches itself only.
class Glob {
 public:
  static Result<Glob> compile(std::string_view pattern);
  bool matches(std::string_view text) const;
  const std::string& pattern() const { return pattern_; }

 private:
  struct Token {
    enum Kind { Literal, AnyOne, AnyRun } kind;
    char ch;
  };
  std::string pattern_;
  std::vector<Token> tokens_;
};

enum class ExecutionContext { Local, Remote };

// Where a page call comes from: our own embedded origin, or a remote address.
struct Origin {
  ExecutionContext context = ExecutionContext::Local;
  std::string url;  // the remote page's address; empty for local

  static Origin local() { return {}; }
  static Origin remote(std::string url) { return {ExecutionContext::Remote, std::move(url)}; }
};

// One resolved grant of a command.
struct ResolvedEntry {
  std::optional<std::string> scope;  // command scope reference; none in our capability
  std::vector<Glob> windows;
  std::vector<Glob> webviews;
  ExecutionContext context = ExecutionContext::Local;
  std::vector<Glob> remote_urls;  // only for ExecutionContext::Remote
};

// Keys are command keys ("plugin:window|set_size"), ordered by their bytes.
using CommandMap = std::map<std::string, std::vector<ResolvedEntry>, std::less<>>;

struct Resolved {
  CommandMap allowed;
  CommandMap denied;
};

// "plugin:<module>|<command>" for a module and a command.
std::string command_key(std::string_view module, std::string_view command);

class Authority {
 public:
  explicit Authority(Resolved resolved) : resolved_(std::move(resolved)) {}

  // The entries that grant `key` to this window, webview and origin; none when the call is
  // refused (the key is denied, absent, or no entry matches). The key is compared exactly.
  std::optional<std::vector<const ResolvedEntry*>> resolve_access(std::string_view key,
                                                                  std::string_view window,
                                                                  std::string_view webview,
                                                                  const Origin& origin) const;

  const CommandMap& allowed() const { return resolved_.allowed; }
  const CommandMap& denied() const { return resolved_.denied; }

 private:
  Resolved resolved_;
};

// The permission vocabulary of a module or plug-in: its commands (each gives one "allow-" and
// one "deny-" permission, underscores written as hyphens) and its "default" set, whose members
// are permissions of this manifest ("allow-close") or other sets ("core:path:default").
struct Manifest {
  std::string name;  // "core:window", "store"; the module is the name without "core:"
  std::vector<std::string> commands;
  std::vector<std::string> default_set;
};

// What an application grants one set of windows, in the manifests' vocabulary: permissions
// named "<manifest>:<identifier>" ("core:window:allow-hide", "store:default").
struct Grant {
  std::vector<std::string> windows;
  std::vector<std::string> permissions;
};

// Expands the grant through the manifests' sets into one local entry per allowed command.
// Fails on an unknown manifest, permission or set, on a cycle of sets, or on a bad glob.
Result<Resolved> resolve_grant(const std::vector<Manifest>& manifests, const Grant& grant);

}  // namespace veltor::framework::acl
