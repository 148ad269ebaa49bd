#pragma once
// The Windows single-instance guard: a named mutex and a message window, both named from the
// application's identifier ("-sim", "-sic" class, "-siw" title). The first copy holds the
// mutex and keeps the window; a later copy finds the window with FindWindowW and hands it its
// message with WM_COPYDATA (dwData 1542), which SendMessageW delivers synchronously.
#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.hpp"

namespace veltor::platform::windows_detail {

inline constexpr ULONG_PTR kSecondInstanceData = 1542;

// Gets the bytes of each message, up to its first NUL; runs on the thread that claimed the
// guard, whenever that thread's message loop dispatches the message.
using InstanceMessageHandler = std::function<void(std::string bytes)>;

// The first copy's side: the held mutex and the window.
class InstanceWindow {
 public:
  InstanceWindow(HANDLE mutex, InstanceMessageHandler on_message);
  ~InstanceWindow() { close(); }
  InstanceWindow(const InstanceWindow&) = delete;
  InstanceWindow& operator=(const InstanceWindow&) = delete;

  Result<void> create_window(const std::wstring& class_name, const std::wstring& title);
  // Destroys the window, then releases and closes the mutex. On the claiming thread.
  void close();

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HANDLE mutex_;
  HWND window_ = nullptr;
  std::wstring class_name_;
  InstanceMessageHandler on_message_;
};

// A later copy whose message the first copy has handled.
struct Forwarded {};

using InstanceClaim = std::variant<std::unique_ptr<InstanceWindow>, Forwarded>;

// Claims the guard of `identifier`, or hands `message` (its NUL included) to the copy that
// holds it. A copy that finds the mutex held but no window yet keeps looking for `find_window`
// and becomes the first copy itself if the mutex comes free meanwhile; it never goes on as a
// second full instance.
Result<InstanceClaim> claim_instance_window(std::string_view identifier, std::string_view message,
                                            InstanceMessageHandler on_message,
                                            std::chrono::milliseconds find_window = std::chrono::seconds(10));

}  // namespace veltor::platform::windows_detail
