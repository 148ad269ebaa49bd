#include "lib/on_second_instance.hpp"

namespace veltor {

void on_second_instance(framework::AppHandle app, std::vector<std::string> args,
                        std::string cwd) {
  (void)args;
  (void)cwd;
  framework::Window* main = app.get_window("main");
  if (main == nullptr) return;
  // The window itself refuses to come forward when hidden or minimised; a refusal is no fault.
  (void)main->set_focus();
}

}  // namespace veltor
