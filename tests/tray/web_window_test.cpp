// The GTK window's object rules, checked when the test is built.
#include <gtest/gtest.h>

#include <type_traits>

#include "framework/linux/web_window.hpp"

namespace veltor::framework::gtk {
namespace {

TEST(WebWindow, IsNeitherCopiedNorMoved) {
  // A copy would unreference the window, the view and the content manager twice, and a moved
  // object would leave its signal handlers pointing at the old address.
  static_assert(!std::is_copy_constructible_v<WebWindow>);
  static_assert(!std::is_copy_assignable_v<WebWindow>);
  static_assert(!std::is_move_constructible_v<WebWindow>);
  static_assert(!std::is_move_assignable_v<WebWindow>);
  SUCCEED();
}

}  // namespace
}  // namespace veltor::framework::gtk
