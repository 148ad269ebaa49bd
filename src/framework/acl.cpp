/*
 * Implements the permission checks: label globs, command keys, per-call access resolution, and the
 * expansion of a grant into allowed and denied command maps. resolve_grant compiles the grant's
 * window patterns into one local ResolvedEntry. GrantResolver then expands each permission,
 * following default sets recursively, and records that entry under the command key of every allow
 * or deny permission reached. Authority::resolve_access later looks a key up in those maps,
 * denials first, and matches entries against the caller's window, webview and origin.
 */
#include "framework/acl.hpp"

#include <algorithm>
#include <set>

namespace veltor::framework::acl {

Result<Glob> Glob::compile(std::string_view pattern) {
  Glob glob;
  glob.pattern_ = std::string(pattern);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '\\') {
      if (i + 1 == pattern.size()) return fail("glob `" + glob.pattern_ + "` ends with an escape");
      glob.tokens_.push_back({Token::Literal, pattern[++i]});
    } else if (c == '*') {
      // Runs of stars match the same as one.
      if (glob.tokens_.empty() || glob.tokens_.back().kind != Token::AnyRun) {
        glob.tokens_.push_back({Token::AnyRun, 0});
      }
    } else if (c == '?') {
      glob.tokens_.push_back({Token::AnyOne, 0});
    } else {
      glob.tokens_.push_back({Token::Literal, c});
    }
  }
  return glob;
}

bool Glob::matches(std::string_view text) const {
  // Greedy match with one backtrack point: the last star seen.
  std::size_t t = 0, p = 0;
  // star == tokens_.size() means no star has been seen yet; star_text is where the text resumes
  // when the last star absorbs one more character.
  std::size_t star = tokens_.size(), star_text = 0;
  while (t < text.size()) {
    if (p < tokens_.size() && tokens_[p].kind == Token::AnyRun) {
      star = p++;
      star_text = t;
    } else if (p < tokens_.size() && (tokens_[p].kind == Token::AnyOne ||
                                      tokens_[p].ch == text[t])) {
      ++p;
      ++t;
    } else if (star != tokens_.size()) {
      p = star + 1;
      // Example: "m*n" against "mann" first lets the star take one 'a' and match the first 'n',
      // which leaves an 'n' over. It then retries with the star covering "an" and matches.
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < tokens_.size() && tokens_[p].kind == Token::AnyRun) ++p;
  // Once the text is used up, trailing stars match the empty rest, so "main*" matches "main"; any
  // other token left over means no match.
  return p == tokens_.size();
}

std::string command_key(std::string_view module, std::string_view command) {
  std::string key = "plugin:";
  key.append(module).append("|").append(command);
  return key;
}

namespace {

bool entry_applies(const ResolvedEntry& entry, std::string_view window, std::string_view webview,
                   const Origin& origin) {
  // Entries only apply to calls from the same kind of origin; every entry resolve_grant builds is
  // local, so remote pages never match one.
  if (entry.context != origin.context) return false;
  if (origin.context == ExecutionContext::Remote) {
    bool url_ok = std::any_of(entry.remote_urls.begin(), entry.remote_urls.end(),
                              [&](const Glob& g) { return g.matches(origin.url); });
    if (!url_ok) return false;
  }
  auto any_match = [](const std::vector<Glob>& globs, std::string_view label) {
    return std::any_of(globs.begin(), globs.end(), [&](const Glob& g) { return g.matches(label); });
  };
  // A window match or a webview match is enough; resolve_grant fills only window patterns.
  return any_match(entry.windows, window) || any_match(entry.webviews, webview);
}

}  // namespace

std::optional<std::vector<const ResolvedEntry*>> Authority::resolve_access(
    std::string_view key, std::string_view window, std::string_view webview,
    const Origin& origin) const {
  // Deny wins over any allow.
  if (auto denied = resolved_.denied.find(key); denied != resolved_.denied.end()) {
    // A denial counts only when its own entry applies to this window and origin; a deny aimed at
    // another window leaves the allows below in force.
    for (const auto& entry : denied->second) {
      if (entry_applies(entry, window, webview, origin)) return std::nullopt;
    }
  }
  auto allowed = resolved_.allowed.find(key);
  if (allowed == resolved_.allowed.end()) return std::nullopt;
  std::vector<const ResolvedEntry*> matching;
  for (const auto& entry : allowed->second) {
    if (entry_applies(entry, window, webview, origin)) matching.push_back(&entry);
  }
  if (matching.empty()) return std::nullopt;
  return matching;
}

namespace {

std::string module_of(std::string_view manifest) {
  constexpr std::string_view core = "core:";
  if (manifest.substr(0, core.size()) == core) manifest.remove_prefix(core.size());
  return std::string(manifest);
}

std::string hyphens_to_underscores(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '-', '_');
  return out;
}

class GrantResolver {
 public:
  GrantResolver(const std::vector<Manifest>& manifests, ResolvedEntry entry)
      : manifests_(manifests), entry_(std::move(entry)) {}

  // `reference` is "<manifest>:<identifier>"; the manifest name itself may hold colons.
  Result<void> expand(const std::string& reference) {
    // The last colon splits the reference, so "core:window:allow-hide" names manifest
    // "core:window" and identifier "allow-hide"; a leading colon leaves no manifest name.
    auto colon = reference.rfind(':');
    if (colon == std::string::npos || colon == 0) {
      return fail("permission `" + reference + "` names no manifest");
    }
    const Manifest* manifest = find(reference.substr(0, colon));
    if (!manifest) return fail("permission `" + reference + "` names an unknown manifest");
    std::string identifier = reference.substr(colon + 1);
    if (identifier == "default") {
      // open_sets_ holds the sets being expanded on the current path, so meeting one again is a
      // cycle. The set is erased afterwards, so a set reached along two separate paths expands
      // twice without error.
      if (!open_sets_.insert(reference).second) {
        return fail("permission set `" + reference + "` includes itself");
      }
      for (const auto& member : manifest->default_set) {
        // Members without a colon belong to this manifest: "allow-close" in "core:window" becomes
        // "core:window:allow-close". Members like "core:path:default" are used as written.
        bool local = member.find(':') == std::string::npos;
        auto done = expand(local ? manifest->name + ":" + member : member);
        if (!done) return done;
      }
      open_sets_.erase(reference);
      return {};
    }
    for (std::string_view prefix : {"allow-", "deny-"}) {
      if (identifier.compare(0, prefix.size(), prefix) != 0) continue;
      std::string command = hyphens_to_underscores(identifier.substr(prefix.size()));
      if (std::find(manifest->commands.begin(), manifest->commands.end(), command) ==
          manifest->commands.end()) {
        // An allow or deny for a command the manifest does not list leaves the loop and reaches
        // the failure below.
        break;
      }
      CommandMap& target = prefix == "allow-" ? result_.allowed : result_.denied;
      // Assignment replaces any earlier vector, so a command reached twice keeps a single entry,
      // and every command stores a copy of the same entry.
      target[command_key(module_of(manifest->name), command)] = {entry_};
      return {};
    }
    return fail("permission `" + reference + "` is not defined by its manifest");
  }

  Resolved take() { return std::move(result_); }

 private:
  const Manifest* find(std::string_view name) const {
    for (const auto& m : manifests_) {
      if (m.name == name) return &m;
    }
    return nullptr;
  }

  const std::vector<Manifest>& manifests_;
  ResolvedEntry entry_;
  std::set<std::string> open_sets_;
  Resolved result_;
};

}  // namespace

Result<Resolved> resolve_grant(const std::vector<Manifest>& manifests, const Grant& grant) {
  ResolvedEntry entry;
  entry.context = ExecutionContext::Local;
  for (const auto& pattern : grant.windows) {
    auto glob = Glob::compile(pattern);
    if (!glob) return glob.error();
    entry.windows.push_back(std::move(*glob));
  }
  GrantResolver resolver(manifests, std::move(entry));
  for (const auto& permission : grant.permissions) {
    auto done = resolver.expand(permission);
    if (!done) return done.error();
  }
  return resolver.take();
}

}  // namespace veltor::framework::acl
