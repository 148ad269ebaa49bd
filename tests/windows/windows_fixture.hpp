#pragma once
// The shipped resources with the Windows stand-ins in place of the outside programs, copied
// under a folder whose path holds spaces and Cyrillic letters, and an application whose
// resource directory is that folder in the extended-length form.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "framework/app.hpp"
#include "platform/process_table.hpp"
#include "platform/windows/wide.hpp"
#include "stand-ins/standin_record.hpp"
#include "support/fake_engine.hpp"
#include "support/process_wait.hpp"
#include "support/text_files.hpp"

namespace veltor::testing {

namespace fs = std::filesystem;
using platform::windows_detail::narrow;
using platform::windows_detail::widen;

// A folder of its own under the temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    // The static counter keeps folder names apart within one process, and the process id keeps
    // them apart between processes, for example veltor-4120-0, then veltor-4120-1.
    static int count = 0;
    path_ = fs::temp_directory_path() /
            (L"veltor-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(count++));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    // The error_code overload reports failures here instead of throwing them out of a destructor,
    // so a file that cannot yet be removed leaves the folder behind.
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline fs::path extended(const fs::path& path) { return fs::path(L"\\\\?\\" + fs::absolute(path).native()); }

inline bool process_alive(platform::ProcessId pid) {
  // SYNCHRONIZE is the only right the wait needs; if the process cannot be opened, it is reported
  // as not alive.
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return false;
  // A zero timeout makes this a poll: WAIT_TIMEOUT means the process handle is not yet signalled,
  // so the process is still running.
  const bool alive = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return alive;
}

class WindowsLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_dir_ = temp_.path() / L"Мои программы" / L"Veltor Discord";
    fs::create_directories(install_dir_);
    fs::copy(fs::path(VELTOR_BUILD_RESOURCES), install_dir_ / "resources", fs::copy_options::recursive);
    put_program(VELTOR_STANDIN_WINWS, "resources/main/winws.exe");
    put_program(VELTOR_STANDIN_SINGBOX, "resources/sing-box/win/sing-box.exe");
    record_ = temp_.path() / "record";
    _wputenv_s(L"VELTOR_STANDIN_RECORD", record_.c_str());
    app_ = std::make_unique<framework::App>(framework::Context{}, std::make_unique<FakeEngine>(),
                                            framework::App::Options{.resource_dir = extended(install_dir_)});
  }

  void TearDown() override {
    // The app is released before the record is read, so the kill loop below runs after the app is
    // gone.
    app_.reset();
    // Every stand-in this test started ends here.
    for (const auto& start : starts()) {
      platform::kill_process(start.pid, platform::process_image_name(start.pid));
    }
  }

  void put_program(const char* from, const std::string& relative) {
    fs::path to = install_dir_ / relative;
    fs::create_directories(to.parent_path());
    fs::copy_file(fs::path(from), to, fs::copy_options::overwrite_existing);
  }

  // make_preferred turns the forward slashes of a relative path such as "resources/main/winws.exe"
  // into backslashes.
  fs::path resource(const std::string& relative) const { return install_dir_ / fs::path(relative).make_preferred(); }

  std::vector<StandinStart> starts() const { return read_standin_record(narrow_path(record_)); }
  static std::string narrow_path(const fs::path& path) { return narrow(path.native()); }

  std::vector<StandinStart> wait_for_starts(std::size_t count) const {
    // Polls for up to 30 seconds. On timeout it records a failure but still returns whatever has
    // been recorded, so callers must check the size before indexing.
    EXPECT_TRUE(eventually([&] { return starts().size() >= count; }, std::chrono::seconds(30)))
        << "expected " << count << " started stand-ins";
    return starts();
  }

  framework::App& app() { return *app_; }

  // temp_ is declared first, so it is destroyed last and removes the folder only after app_ and
  // the paths are gone.
  TempFolder temp_;
  fs::path install_dir_;
  fs::path record_;
  std::unique_ptr<framework::App> app_;
};

}  // namespace veltor::testing
