/*
 * Gives one test its own temporary folder and points XDG_DATA_HOME and XDG_CONFIG_HOME at the data
 * and config folders inside it. Every variable changed through set_env is first remembered with
 * the value it had before. The destructor puts those values back and then deletes the whole
 * folder.
 */
#pragma once
// A private XDG_DATA_HOME (the store) and XDG_CONFIG_HOME (the autostart entry) for one test,
// removed afterwards; the previous values come back.
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veltor::testing {

class TempHome {
 public:
  TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltor-tray.XXXXXX");
    // mkdtemp overwrites the XXXXXX in place, so the pattern must be a writable buffer; the data
    // and config folders are only named here, not created.
    root_ = ::mkdtemp(pattern.data());
    save("XDG_DATA_HOME", data_dir_ = root_ / "data");
    save("XDG_CONFIG_HOME", config_dir_ = root_ / "config");
  }
  ~TempHome() {
    for (auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path store_file(const std::string& identifier) const {
    return data_dir_ / identifier / "store.bin";
  }
  std::filesystem::path entry_file(const std::string& product) const {
    return config_dir_ / "autostart" / (product + ".desktop");
  }
  std::filesystem::path config_dir() const { return config_dir_; }

  // Sets or unsets a variable for the test's duration.
  void set_env(const std::string& name, const std::optional<std::string>& value) {
    remember(name);
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  // Only the first call for a name records it, so the value restored is the one from before the
  // test, however often set_env ran.
  void remember(const std::string& name) {
    for (auto& [saved_name, _] : saved_) {
      if (saved_name == name) return;
    }
    const char* old = ::getenv(name.c_str());
    // A variable that was unset is stored as nullopt, so the destructor unsets it again instead of
    // setting it to an empty value.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  void save(const std::string& name, const std::filesystem::path& value) {
    set_env(name, value.string());
  }

  std::filesystem::path root_;
  std::filesystem::path data_dir_;
  std::filesystem::path config_dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace veltor::testing
