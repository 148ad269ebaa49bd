#pragma once
// The single-instance plug-in: the first copy listens for later starts and hands each to the
// callback on the main thread; a later copy forwards its start and ends with exit code 0
// before any window, tray icon or store file of its own exists.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/plugin.hpp"

namespace veltor::framework {
class App;
}

namespace veltor {

using SecondInstanceCallback =
    std::function<void(framework::App&, std::vector<std::string> args, std::string cwd)>;

std::unique_ptr<framework::Plugin> make_single_instance_plugin(
    SecondInstanceCallback on_second_instance);

}  // namespace veltor
