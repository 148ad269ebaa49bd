/*
 * Implements the path module as a table from command name to a function returning Result<Json>.
 * PathModule::invoke looks the name up and runs it, then hands the outcome to answer, which
 * resolves with the value or rejects with the error text; unknown names return false. The table is
 * a function-local static, built once on first use. Most commands work lexically on
 * std::filesystem paths. Only resolve and resolve_directory consult the process's working
 * directory, the environment or the app's directories.
 */
#include "framework/modules/path_module.hpp"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "framework/app.hpp"
#include "framework/modules/answer.hpp"
#include "platform/data_dir.hpp"

namespace veltor::framework::modules {

namespace fs = std::filesystem;

namespace {

Result<fs::path> path_arg(const Invoke& invoke) {
  auto text = invoke.string_arg("path");
  if (!text) return text.error();
  return fs::path(*text);
}

Result<fs::path> joined_paths(const Invoke& invoke) {
  auto list = invoke.arg("paths");
  if (!list) return list.error();
  // A missing "paths" fails inside invoke.arg. A value that is not an array, or any element that
  // is not a string, fails with the same message.
  if (!list->is_array()) {
    return fail("invalid args `paths` for command `" + invoke.command() +
                "`: expected a list of strings");
  }
  fs::path joined;
  for (const auto& part : *list) {
    if (!part.is_string()) {
      return fail("invalid args `paths` for command `" + invoke.command() +
                  "`: expected a list of strings");
    }
    // Appending an absolute part replaces everything before it, so ["a", "/b", "c"] joins to
    // "/b/c".
    joined /= part.get<std::string>();
  }
  return joined;
}

Result<fs::path> base_directory(App& app, const std::string& name) {
  if (name == "resource") return app.resource_dir();
  if (name == "appData") return platform::data_dir(app.context().identifier);
  if (name == "home") {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME counts as an unknown path.
    if (!home || !*home) return fail("unknown path");
    return fs::path(home);
  }
  if (name == "temp") {
    std::error_code ec;
    auto temp = fs::temp_directory_path(ec);
    if (ec) return fail("unknown path");
    return temp;
  }
  return fail("unknown directory " + name);
}

using Command = std::function<Result<Json>(const Invoke&)>;

const std::map<std::string_view, Command>& commands() {
  static const std::map<std::string_view, Command> table = {
      {"basename",
       [](const Invoke& invoke) -> Result<Json> {
         auto path = path_arg(invoke);
         if (!path) return path.error();
         std::string name = path->filename().string();
         // A trailing separator leaves no file name: "/a/b/" gives an empty name, which is an
         // error.
         if (name.empty()) return fail("the path has no base name");
         const auto* args = std::get_if<Json>(&invoke.body());
         if (args && args->is_object() && args->contains("ext") && (*args)["ext"].is_string()) {
           std::string ext = (*args)["ext"].get<std::string>();
           // The suffix is cut only when it is shorter than the name: "a.txt" with ".txt" gives
           // "a", but ".txt" with ".txt" stays whole.
           if (!ext.empty() && name.size() > ext.size() &&
               name.compare(name.size() - ext.size(), ext.size(), ext) == 0) {
             name.resize(name.size() - ext.size());
           }
         }
         return Json(name);
       }},
      {"dirname",
       [](const Invoke& invoke) -> Result<Json> {
         auto path = path_arg(invoke);
         if (!path) return path.error();
         // Fails for a bare name such as "a.txt", which has no parent, and for "/", whose parent
         // is itself.
         if (!path->has_parent_path() || path->parent_path() == *path) {
           return fail("the path has no parent");
         }
         return Json(path->parent_path().string());
       }},
      {"extname",
       [](const Invoke& invoke) -> Result<Json> {
         auto path = path_arg(invoke);
         if (!path) return path.error();
         std::string ext = path->extension().string();
         // extension() keeps the dot, so "a.tar.gz" gives "gz". "a." (only ".") and ".bashrc" (no
         // extension) both fail.
         if (ext.size() < 2) return fail("the path has no extension");
         return Json(ext.substr(1));
       }},
      {"is_absolute",
       [](const Invoke& invoke) -> Result<Json> {
         auto path = path_arg(invoke);
         if (!path) return path.error();
         return Json(path->is_absolute());
       }},
      {"join",
       [](const Invoke& invoke) -> Result<Json> {
         auto joined = joined_paths(invoke);
         if (!joined) return joined.error();
         return Json(joined->string());
       }},
      {"normalize",
       [](const Invoke& invoke) -> Result<Json> {
         auto path = path_arg(invoke);
         if (!path) return path.error();
         return Json(path->lexically_normal().string());
       }},
      {"resolve",
       [](const Invoke& invoke) -> Result<Json> {
         auto joined = joined_paths(invoke);
         if (!joined) return joined.error();
         std::error_code ec;
         // A relative path is taken against the current working directory, then dots are folded
         // lexically, so symlinks stay as written.
         auto absolute = fs::absolute(*joined, ec);
         if (ec) return fail(ec.message());
         return Json(absolute.lexically_normal().string());
       }},
      {"resolve_directory",
       [](const Invoke& invoke) -> Result<Json> {
         auto directory = invoke.string_arg("directory");
         if (!directory) return directory.error();
         auto base = base_directory(invoke.app(), *directory);
         if (!base) return base.error();
         fs::path result = *base;
         const auto* args = std::get_if<Json>(&invoke.body());
         // An optional string "path" is appended and other types are ignored; an absolute one
         // replaces the base.
         if (args && args->is_object() && args->contains("path") && (*args)["path"].is_string()) {
           result /= (*args)["path"].get<std::string>();
         }
         return Json(result.string());
       }},
  };
  return table;
}

}  // namespace

bool PathModule::invoke(std::string_view command, Invoke& invoke) {
  auto it = commands().find(command);
  if (it == commands().end()) return false;
  answer(invoke, it->second(invoke));
  return true;
}

}  // namespace veltor::framework::modules
