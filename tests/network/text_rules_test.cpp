// The probe's text rules: host extraction, block markers, lower-casing, UTF-8 repair and the
// classification of transport failures.
#include <gtest/gtest.h>

#include <string>

#include "network/block_markers.hpp"
#include "network/transport_error.hpp"
#include "network/unicode_lower.hpp"
#include "network/url_host.hpp"
#include "text/utf8.hpp"

namespace veltor::network {
namespace {

TEST(UrlHost, CutsAsDescribed) {
  struct Case {
    const char* url;
    const char* host;
  } cases[] = {
      {"https://example.com/path", "example.com"},
      {"https://example.com:8443/x", "example.com:8443"},
      {"https://user@Example.COM", "user@Example.COM"},
      {"example.com/path/more", "example.com"},
      {"no-slash-at-all", "no-slash-at-all"},
      {"https://first.com/a://second.com/b", "first.com"},
      {"https://one.com://two.com/x", "one.com"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(url_host(c.url), c.host) << c.url;
}

// Expects full Unicode lowering, not ASCII only: Cyrillic, Greek, Latin letters with marks,
// capital sharp s, titlecase digraphs and fullwidth forms, with digits and spaces left untouched.
TEST(LowerCase, FullUnicodeMappings) {
  struct Case {
    const char* text;
    const char* lowered;
  } cases[] = {
      {"ACCESS Denied", "access denied"},
      {"ДОСТУП ОГРАНИЧЕН", "доступ ограничен"},
      {"ЗаБлОкИрОвАн Ёж", "заблокирован ёж"},
      {"ΑΒΓ Ωmega", "αβγ ωmega"},
      {"ÀÉÎÕÜ ẞ", "àéîõü ß"},
      {"İstanbul", "i\u0307stanbul"},  // the one mapping to two code points
      {"Ǆ ǅ", "ǆ ǆ"},
      {"ＡＢＣ", "ａｂｃ"},
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret, outside the BMP
      {"already lower 123", "already lower 123"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower_full(c.text), c.lowered) << c.text;
}

// Well-formed sequences of two and four bytes pass through unchanged, while the surrogate and
// above-range cases expect one replacement per byte.
TEST(Utf8Repair, EachIllFormedSubsequenceBecomesOneReplacement) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string repaired;
  } cases[] = {
      {"plain", "plain"},
      {"\xD0\x94", "\xD0\x94"},
      {"a\xFF" "b", "a" + fffd + "b"},
      {"\xC0\xAF", fffd + fffd},                  // overlong lead byte, then a lone trail
      {"\xE2\x82", fffd},                          // truncated at the end
      {"\xE2\x82" "A", fffd + "A"},               // truncated before ASCII
      {"\xED\xA0\x80", fffd + fffd + fffd},        // a surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::repair_utf8(c.bytes), c.repaired);
}

TEST(BlockMarkers, UrlsAndPages) {
  // URL markers match in any case and anywhere in the URL: in the host, the path or the query.
  EXPECT_TRUE(is_block_url("https://Warning.example/"));
  EXPECT_TRUE(is_block_url("https://example.com/RKN/stop"));
  EXPECT_TRUE(is_block_url("https://example.com/?Restriction=1"));
  EXPECT_FALSE(is_block_url("https://example.com/"));

  EXPECT_TRUE(is_block_page("<h1>AcCeSs DeNiEd</h1>"));
  // Uppercase Cyrillic must match too, so the page check has to fold case beyond ASCII.
  EXPECT_TRUE(is_block_page("Сайт ЗАБЛОКИРОВАН по решению"));
  EXPECT_TRUE(is_block_page("ДОСТУП ОГРАНИЧЕН"));
  EXPECT_TRUE(is_block_page("This page was Blocked By your provider"));
  EXPECT_TRUE(is_block_page("write to ZAPRET-INFO@RKN.GOV.RU"));
  EXPECT_FALSE(is_block_page("<html>welcome</html>"));
  // A line break between the two words does not stand in for the space in the marker.
  EXPECT_FALSE(is_block_page("access\ndenied"));
}

struct ClassifyCase {
  TransportKind kind;
  std::string display;
  ProbeOutcome outcome;
  std::string printed;  // the lines classify_transport_error itself prints
};

// InvalidUrl and UnsupportedScheme give DnsError and print kind_name. Io text is matched in any
// case. Timeout wording wins even beside "host not found". Reset, refused or aborted give
// ConnectionError, and not-found or resolution wording gives DnsError. Any other Io text gives
// ConnectionError and prints the display. Other gives ConnectionError whatever its text says and
// prints kind_name.
TEST(ClassifyTransportError, KindsAndTextRules) {
  const ClassifyCase cases[] = {
      {TransportKind::InvalidUrl, "bad url", ProbeOutcome::DnsError,
       "DEBUG: Network error: invalid url\n"},
      {TransportKind::UnsupportedScheme, "ftp", ProbeOutcome::DnsError,
       "DEBUG: Network error: unsupported scheme\n"},
      {TransportKind::Io, "Timeout was reached: Operation TIMED OUT after 5000 ms",
       ProbeOutcome::Timeout, ""},
      {TransportKind::Io, "read timeout; host not found", ProbeOutcome::Timeout, ""},
      {TransportKind::Io, "Recv failure: Connection reset by peer",
       ProbeOutcome::ConnectionError, ""},
      {TransportKind::Io, "connection refused", ProbeOutcome::ConnectionError, ""},
      {TransportKind::Io, "Software caused Connection Aborted", ProbeOutcome::ConnectionError,
       ""},
      {TransportKind::Io, "record NOT FOUND", ProbeOutcome::DnsError, ""},
      {TransportKind::Io, "Name resolution failed", ProbeOutcome::DnsError, ""},
      {TransportKind::Io, "no such host", ProbeOutcome::DnsError, ""},
      {TransportKind::Io, "Server returned nothing: Empty reply", ProbeOutcome::ConnectionError,
       "DEBUG: Other IO error: Server returned nothing: Empty reply\n"},
      {TransportKind::Other, "Couldn't resolve host name: host not found",
       ProbeOutcome::ConnectionError, "DEBUG: Other transport error: other kind\n"},
  };
  for (const auto& c : cases) {
    // kind_name is set from the kind so that the expected printed lines above can be compared.
    TransportError error{c.kind, "", c.display};
    error.kind_name = c.kind == TransportKind::InvalidUrl          ? "invalid url"
                      : c.kind == TransportKind::UnsupportedScheme ? "unsupported scheme"
                                                                    : "other kind";
    ::testing::internal::CaptureStdout();
    // Stdout is captured around each call because what gets printed is part of the checked result.
    EXPECT_EQ(classify_transport_error(error), c.outcome) << c.display;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed) << c.display;
  }
}

// Only a malformed URL becomes InvalidUrl. Timeouts, send and receive failures and empty replies
// become Io, while resolve, connect, verification, redirect and odd-reply failures become Other,
// which the previous test maps to ConnectionError without reading the text.
TEST(ClassifyTransportError, LibcurlCodesMapOntoKinds) {
  struct Case {
    CURLcode code;
    TransportKind kind;
  } cases[] = {
      {CURLE_URL_MALFORMAT, TransportKind::InvalidUrl},
      {CURLE_OPERATION_TIMEDOUT, TransportKind::Io},
      {CURLE_RECV_ERROR, TransportKind::Io},
      {CURLE_SEND_ERROR, TransportKind::Io},
      {CURLE_GOT_NOTHING, TransportKind::Io},
      {CURLE_COULDNT_RESOLVE_HOST, TransportKind::Other},
      {CURLE_COULDNT_CONNECT, TransportKind::Other},
      {CURLE_PEER_FAILED_VERIFICATION, TransportKind::Other},
      {CURLE_TOO_MANY_REDIRECTS, TransportKind::Other},
      {CURLE_WEIRD_SERVER_REPLY, TransportKind::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(kind_of(c.code), c.kind) << curl_easy_strerror(c.code);

  // The display text carries libcurl's own words: its name for the code, then the detail.
  const auto error = transport_error(CURLE_OPERATION_TIMEDOUT, "Connection timed out after 1 ms");
  // curl_easy_strerror names this code "Timeout was reached", so display is that name, then ": ",
  // then the detail.
  EXPECT_EQ(error.display, "Timeout was reached: Connection timed out after 1 ms");
  EXPECT_EQ(error.kind_name, "Timeout was reached");
}

}  // namespace
}  // namespace veltor::network
