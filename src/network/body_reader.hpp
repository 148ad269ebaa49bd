#pragma once
// Collects a response body as it arrives: bounded, gzip decompressed when the response says
// so, every other encoding kept as received.
#include <zlib.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace veltor::network {

inline constexpr std::size_t kBodyLimit = 10'485'760;

class BodyReader {
 public:
  // `content_encoding` is the response's Content-Encoding value ("" when absent).
  explicit BodyReader(std::string_view content_encoding, std::size_t limit = kBodyLimit);
  ~BodyReader();
  BodyReader(const BodyReader&) = delete;
  BodyReader& operator=(const BodyReader&) = delete;

  // False once the body is unreadable; error() then says why.
  bool feed(std::string_view bytes);
  // The whole body as valid UTF-8 text, once the transfer has ended.
  Result<std::string> finish();
  const std::optional<std::string>& error() const { return error_; }

 private:
  bool append(std::string_view bytes);
  bool inflate_some(std::string_view bytes);

  std::size_t limit_;
  std::size_t received_ = 0;
  std::string body_;
  bool gzip_ = false;
  bool stream_ended_ = false;
  z_stream zs_{};
  std::optional<std::string> error_;
};

}  // namespace veltor::network
