/*
 * Keeps one running copy per identifier. The first copy owns a named mutex and an invisible
 * window. A later copy either delivers its message to that window and stops, or becomes the first
 * copy when the mutex comes free. The window procedure finds its InstanceWindow through the
 * pointer passed at creation and kept in the window's user data, then hands each matching
 * WM_COPYDATA to the handler. close undoes creation in reverse order: window, class, then mutex.
 */
#include "platform/windows/instance_window.hpp"

#include <thread>

#include "platform/windows/wide.hpp"

namespace veltor::platform::windows_detail {

namespace {

using Clock = std::chrono::steady_clock;

HINSTANCE this_module() { return ::GetModuleHandleW(nullptr); }

// True when this call now owns `mutex`, as when its holder has quit or died.
bool take_if_free(HANDLE mutex) {
  const DWORD waited = ::WaitForSingleObject(mutex, 0);
  // WAIT_ABANDONED also grants ownership: it means the holder ended without releasing the mutex.
  return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

}  // namespace

InstanceWindow::InstanceWindow(HANDLE mutex, InstanceMessageHandler on_message)
    : mutex_(mutex), on_message_(std::move(on_message)) {}

Result<void> InstanceWindow::create_window(const std::wstring& class_name, const std::wstring& title) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &InstanceWindow::procedure;
  window_class.hInstance = this_module();
  window_class.lpszClassName = class_name.c_str();
  // A class already registered under that name is reused.
  if (!::RegisterClassExW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail("cannot register the single-instance window class: " + error_text(::GetLastError()));
  }
  class_name_ = class_name;
  // Shows nothing, has no taskbar button and never takes the activation; not a message-only
  // window, which FindWindowW would not find.
  window_ = ::CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, class_name.c_str(),
                              title.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, this_module(), this);
  if (!window_) return fail("cannot create the single-instance window: " + error_text(::GetLastError()));
  return {};
}

void InstanceWindow::close() {
  if (window_) {
    ::DestroyWindow(window_);
    window_ = nullptr;
    ::UnregisterClassW(class_name_.c_str(), this_module());
  }
  if (mutex_) {
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
    mutex_ = nullptr;
  }
}

LRESULT CALLBACK InstanceWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_NCCREATE comes before the window exists for FindWindowW, so the pointer is in place before
  // any WM_COPYDATA can reach it.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  if (message != WM_COPYDATA) return ::DefWindowProcW(window, message, wparam, lparam);
  auto* self = reinterpret_cast<InstanceWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
  // Any other dwData is answered and otherwise ignored.
  if (self && data && data->dwData == kSecondInstanceData && self->on_message_) {
    std::string bytes;
    if (data->lpData && data->cbData > 0) {
      bytes.assign(static_cast<const char*>(data->lpData), data->cbData);
      // The text is cut at the first NUL, so a sender's "abc\0" arrives as the three bytes abc.
      if (auto nul = bytes.find('\0'); nul != std::string::npos) bytes.resize(nul);
    }
    self->on_message_(std::move(bytes));
  }
  // Returning 1 tells the sender the message was taken, and the later copy checks for exactly that
  // value.
  return 1;
}

Result<InstanceClaim> claim_instance_window(std::string_view identifier, std::string_view message,
                                            InstanceMessageHandler on_message,
                                            std::chrono::milliseconds find_window) {
  const std::wstring id = widen(identifier);
  const std::wstring mutex_name = id + L"-sim", class_name = id + L"-sic", title = id + L"-siw";

  // Initial ownership is granted only when the mutex is new. ERROR_ALREADY_EXISTS means another
  // copy made it, and this handle then owns nothing.
  HANDLE mutex = ::CreateMutexW(nullptr, TRUE, mutex_name.c_str());
  if (!mutex) return fail("cannot create the single-instance mutex: " + error_text(::GetLastError()));
  bool first = ::GetLastError() != ERROR_ALREADY_EXISTS;

  const auto deadline = Clock::now() + find_window;
  while (!first) {
    if (HWND running = ::FindWindowW(class_name.c_str(), title.c_str())) {
      COPYDATASTRUCT data{};
      data.dwData = kSecondInstanceData;
      // The size sent is that of the message view, so its NUL goes along only if the view includes
      // it.
      data.cbData = static_cast<DWORD>(message.size());
      data.lpData = const_cast<char*>(message.data());
      // Waits until the first copy has handled it; no answer means the window went away
      // meanwhile (its copy is quitting): look again.
      if (::SendMessageW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)) == 1) {
        ::CloseHandle(mutex);
        return InstanceClaim(Forwarded{});
      }
    }
    // The holder is between creating the mutex and its window, or has just gone.
    if (take_if_free(mutex)) {
      first = true;
      break;
    }
    if (Clock::now() >= deadline) {
      ::CloseHandle(mutex);
      return fail("another copy holds the single-instance guard but shows no window");
    }
    // The loop polls every 20 ms, so the default 10 s allows about 500 looks.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  auto guard = std::make_unique<InstanceWindow>(mutex, std::move(on_message));
  // On failure the guard is destroyed, which releases and closes the mutex, so no copy is left
  // holding the guard without a window.
  if (auto created = guard->create_window(class_name, title); !created) return created.error();
  return InstanceClaim(std::move(guard));
}

}  // namespace veltor::platform::windows_detail
