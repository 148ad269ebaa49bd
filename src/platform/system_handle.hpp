#pragma once
// Owns one handle of the system (a file descriptor on Linux, a HANDLE on Windows) and closes
// it once.
#include <cstdint>
#include <utility>

namespace veltor::platform {

class SystemHandle {
 public:
  using Raw = std::intptr_t;
  static constexpr Raw kInvalid = -1;

  SystemHandle() = default;
  explicit SystemHandle(Raw value) : value_(value) {}
  ~SystemHandle() { reset(); }
  SystemHandle(SystemHandle&& other) noexcept : value_(std::exchange(other.value_, kInvalid)) {}
  SystemHandle& operator=(SystemHandle&& other) noexcept {
    if (this != &other) {
      reset();
      value_ = std::exchange(other.value_, kInvalid);
    }
    return *this;
  }
  SystemHandle(const SystemHandle&) = delete;
  SystemHandle& operator=(const SystemHandle&) = delete;

  Raw get() const { return value_; }
  bool valid() const { return value_ >= 0; }
  Raw release() { return std::exchange(value_, kInvalid); }
  void reset(Raw value = kInvalid) {
    if (valid()) close_raw(value_);
    value_ = value;
  }

 private:
  static void close_raw(Raw value);
  Raw value_ = kInvalid;
};

}  // namespace veltor::platform
