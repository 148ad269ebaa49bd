// Started by the plug-in tests: the first run asks for a restart through the page's command;
// the copy that replaces it records that it runs in the same process, and what it inherited.
// With a third argument "update", the first run first installs an update over its own file (a
// copy of itself with a mark at the end), and the replacing copy tells which image it runs.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>

#include "context/capability.hpp"
#include "framework/app.hpp"
#include "framework/bridge.hpp"
#include "framework/modules/core_modules.hpp"
#include "platform/executable.hpp"
#include "plugins/process/process_plugin.hpp"
#include "plugins/updater/install_update.hpp"
#include "support/fake_engine.hpp"

namespace {

void note(const std::string& file, const std::string& line) {
  std::ofstream(file, std::ios::app) << line << "\n";
}

constexpr std::string_view kNewImageMark = "veltor-restart-probe-new-image";

std::string own_image() {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Guard : veltor::framework::Plugin {
  explicit Guard(std::string file) : file(std::move(file)) {}
  std::string_view name() const override { return "guard"; }
  void on_exit() override { note(file, "on_exit"); }
  std::string file;
};

struct NoSink : veltor::framework::ReplySink {
  void ok(const std::string& json) override { std::printf("answer %s\n", json.c_str()); }
  void error(const std::string& json) override { ok(json); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string record = argv[1];
  if (std::filesystem::exists(record)) {
    int fd = std::stoi(argv[2]);
    bool inherited = fd >= 0 && ::fcntl(fd, F_GETFD) != -1;
    std::string line = "second " + std::to_string(::getpid()) + " " + std::to_string(argc) +
                       (inherited ? " inherited" : " clean");
    if (argc > 3) line += own_image().ends_with(kNewImageMark) ? " new image" : " old image";
    note(record, line);
    return 0;
  }
  if (argc > 3 && std::string_view(argv[3]) == "update") {
    std::string image = own_image();
    image += kNewImageMark;
    auto installed = veltor::install_update(
        *veltor::platform::executable_path(),
        std::span(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()));
    note(record, installed ? "updated" : "update failed: " + installed.error().message);
  }
  // A descriptor left open without close-on-exec, as a library might leave one, at the
  // number the replacing copy is told through its (same) arguments.
  int leaky = ::dup2(::open("/dev/null", O_RDONLY), std::stoi(argv[2]));
  note(record, "first " + std::to_string(::getpid()) + " " + std::to_string(argc) + " " +
                   std::to_string(leaky));

  veltor::framework::Context context;
  veltor::framework::WindowConfig main;
  main.label = "main";
  context.windows.push_back(main);
  context.authority = *veltor::build_window_authority();
  auto engine = std::make_unique<veltor::testing::FakeEngine>();
  auto* fake = engine.get();
  veltor::framework::App app(std::move(context), std::move(engine), {});
  veltor::framework::modules::register_core_modules(app);
  auto process = veltor::make_process_plugin();
  (void)process->initialize(app, nullptr);
  app.add_module(std::move(process));
  app.add_module(std::make_unique<Guard>(record));
  (void)fake->create_window(main);

  veltor::Json body = {{"key", app.bridge().key()}, {"cmd", "plugin:process|restart"},
                       {"payload", veltor::Json::object()}};
  app.bridge().on_page_message({"main", "app://localhost", body.dump()},
                               std::make_unique<NoSink>());
  fake->drain();
  note(record, "not replaced");
  return 3;
}
