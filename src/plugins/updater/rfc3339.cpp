/*
 * Validates an RFC 3339 date-time in two passes. A Reader walks the text in a fixed order, and
 * each of its calls does nothing once an error is recorded, so check_rfc3339 makes every call
 * unconditionally and checks for an error once. The numbers read are then range-checked, with the
 * day bounded by the month's length in that year.
 */
#include "plugins/updater/rfc3339.hpp"

#include <optional>
#include <string>

namespace veltor {

namespace {

// Reads left to right; the first thing that does not fit is remembered and stops the rest.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // After a failure the value returned is partial; callers use it only once the reader reports no
  // error.
  int digits(int count) {
    int value = 0;
    for (int i = 0; i < count && ok(); ++i) {
      if (!more()) {
        error_ = "premature end of input";
      } else if (text_[pos_] < '0' || text_[pos_] > '9') {
        unexpected();
      } else {
        value = value * 10 + (text_[pos_++] - '0');
      }
    }
    return value;
  }

  void expect(std::string_view allowed) {
    if (!ok()) return;
    if (!more()) {
      error_ = "premature end of input";
    } else if (allowed.find(text_[pos_]) == std::string_view::npos) {
      unexpected();
    } else {
      ++pos_;
    }
  }

  bool take(std::string_view allowed) {
    // The optional form of expect: a mismatch consumes nothing and records no error.
    if (!ok() || !more() || allowed.find(text_[pos_]) == std::string_view::npos) return false;
    ++pos_;
    return true;
  }

  void expect_end() {
    if (ok() && more()) unexpected();
  }

  bool next_is_digit() const { return more() && text_[pos_] >= '0' && text_[pos_] <= '9'; }
  bool ok() const { return !error_; }
  const std::optional<std::string>& error() const { return error_; }

 private:
  bool more() const { return pos_ < text_.size(); }
  void unexpected() {
    // Positions are 1-based: in "2026/12/16..." the '/' is reported at position 5.
    error_ = "unexpected character '" + std::string(1, text_[pos_]) + "' at position " +
             std::to_string(pos_ + 1);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::optional<std::string> error_;
};

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : days[month - 1];
}

}  // namespace

Result<void> check_rfc3339(std::string_view text) {
  Reader in(text);
  const int year = in.digits(4);
  in.expect("-");
  const int month = in.digits(2);
  in.expect("-");
  const int day = in.digits(2);
  in.expect("Tt ");
  const int hour = in.digits(2);
  in.expect(":");
  const int minute = in.digits(2);
  in.expect(":");
  const int second = in.digits(2);
  if (in.take(".")) {
    // At least one digit must follow the dot, so "12:00:00." fails. Any number of further digits
    // is accepted.
    in.digits(1);
    while (in.next_is_digit()) in.digits(1);
  }
  int offset_hour = 0;
  int offset_minute = 0;
  // The offset is either Z or z, or a sign followed by hh:mm. Text that ends after the seconds
  // fails in expect with "premature end of input".
  if (!in.take("Zz")) {
    in.expect("+-");
    offset_hour = in.digits(2);
    in.expect(":");
    offset_minute = in.digits(2);
  }
  in.expect_end();
  if (in.error()) return fail(*in.error());

  struct Part {
    int value, low, high;
    const char* name;
  };
  // When the month is out of range, 31 only lets the table be built. The month entry comes first
  // and fails first.
  const Part parts[] = {
      {month, 1, 12, "month"},
      {day, 1, month >= 1 && month <= 12 ? days_in_month(year, month) : 31, "day"},
      {hour, 0, 23, "hour"},
      {minute, 0, 59, "minute"},
      {second, 0, 60, "second"},  // 60: a leap second
      {offset_hour, 0, 23, "offset hour"},
      {offset_minute, 0, 59, "offset minute"},
  };
  for (const auto& part : parts) {
    if (part.value < part.low || part.value > part.high) {
      return fail("the " + std::string(part.name) + " is out of range");
    }
  }
  return {};
}

}  // namespace veltor
