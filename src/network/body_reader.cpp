#include "network/body_reader.hpp"

#include "text/utf8.hpp"

namespace veltor::network {

BodyReader::BodyReader(std::string_view content_encoding, std::size_t limit) : limit_(limit) {
  gzip_ = content_encoding == "gzip" || content_encoding == "x-gzip";
  // 16 + MAX_WBITS: a gzip wrapper, nothing else.
  if (gzip_ && inflateInit2(&zs_, 16 + MAX_WBITS) != Z_OK) {
    gzip_ = false;
    error_ = "cannot start the gzip decoder";
  }
}

BodyReader::~BodyReader() {
  if (gzip_) inflateEnd(&zs_);
}

bool BodyReader::append(std::string_view bytes) {
  if (body_.size() + bytes.size() > limit_) {
    error_ = "response is too big: more than " + std::to_string(limit_) + " bytes";
    return false;
  }
  body_.append(bytes);
  return true;
}

bool BodyReader::feed(std::string_view bytes) {
  if (error_) return false;
  // The limit holds for the bytes on the wire and, separately, for the decompressed text.
  received_ += bytes.size();
  if (received_ > limit_) {
    error_ = "response is too big: more than " + std::to_string(limit_) + " bytes";
    return false;
  }
  return gzip_ ? inflate_some(bytes) : append(bytes);
}

bool BodyReader::inflate_some(std::string_view bytes) {
  zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs_.avail_in = static_cast<uInt>(bytes.size());
  char out[16384];
  // Runs until the input is used up and zlib holds back no output.
  do {
    if (stream_ended_) {
      if (zs_.avail_in == 0) break;
      // Concatenated gzip members form one body.
      inflateReset(&zs_);
      stream_ended_ = false;
    }
    zs_.next_out = reinterpret_cast<Bytef*>(out);
    zs_.avail_out = sizeof out;
    const int rc = inflate(&zs_, Z_NO_FLUSH);
    if (rc == Z_BUF_ERROR) break;  // no progress possible: needs more input
    if (rc != Z_OK && rc != Z_STREAM_END) {
      error_ = std::string("invalid gzip data: ") + (zs_.msg ? zs_.msg : "inflate failed");
      return false;
    }
    if (!append(std::string_view(out, sizeof out - zs_.avail_out))) return false;
    if (rc == Z_STREAM_END) stream_ended_ = true;
  } while (zs_.avail_in > 0 || zs_.avail_out == 0);
  return true;
}

Result<std::string> BodyReader::finish() {
  if (!error_ && gzip_ && !stream_ended_) error_ = "invalid gzip data: unexpected end of stream";
  if (error_) return fail(*error_);
  return text::repair_utf8(body_);
}

}  // namespace veltor::network
