// check_host against a real HTTPS server on loopback, in a private network where the test
// names resolve to 127.0.0.1 and only the test authority is trusted.
#include <arpa/inet.h>
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "https_test_server.hpp"
#include "network/network_checker.hpp"
#include "test_network.hpp"
#include "throttled_relay.hpp"

namespace veltor::network {
namespace {

using namespace std::chrono_literals;
using testing::Exchange;
using testing::http_response;

const std::vector<std::string> kNames{"probe.test", "elsewhere.test"};
// 10 MiB (10 × 1024 × 1024 = 10485760), the number the checker's too-big message reports; the
// limit scenarios send exactly this many bytes and one more.
constexpr std::size_t kLimit = 10'485'760;
const std::string kNormalPage = "<html><body>Welcome</body></html>";
const std::string kBlockPage = "<html><body>Access denied</body></html>";

// Compresses in one call into a buffer sized by the encoder's worst-case bound, then trims it to
// the written size. Its only use is the br scenario, where a compressed block page still comes
// back Reachable because brotli bodies are judged as the raw bytes received.
std::string brotli(const std::string& text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
  size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                        text.size(), reinterpret_cast<const uint8_t*>(text.data()), &size,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// window_bits 15: zlib ("deflate" as servers send it); 31: gzip.
std::string compress(const std::string& text, int window_bits) {
  // One-shot compression: deflateBound sizes the buffer for these exact settings, so a single
  // deflate call with Z_FINISH consumes all the input and total_out is the real length. The gzip
  // form of kLimit + 1 'a' bytes is tiny, which lets the limit scenarios test the decompressed
  // size rather than the bytes on the wire.
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, text.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Answers with the page; for "/"+path -> next redirects.
testing::Handler page(int status, std::string body, std::vector<std::string> headers = {}) {
  // Captures status, body and headers by value so the handler outlives this call; returning send's
  // result keeps the connection open for further requests when the write succeeded.
  return [=](Exchange& x) { return x.send(http_response(status, body, headers)); };
}

// Set when a client that should have hung up after the headers waited for the body.
std::atomic<bool> g_body_sent{false};

// Sends the headers of a block page and holds its body back until the client either hangs up
// (it read no body) or has waited for a while, in which case the body follows.
testing::Handler body_only_if_waited_for(int status) {
  return [=](Exchange& x) {
    // Pads the body to exactly 1000 bytes with the block page at the end, so a client that reads
    // the body would see block-page text.
    const std::string body = std::string(1000 - kBlockPage.size(), ' ') + kBlockPage;
    std::string response = http_response(status, body);
    // Sends only the status line and headers, which announce a 1000-byte Content-Length.
    x.send(response.substr(0, response.size() - body.size()));
    // A hangup within 2 s means the client took the headers and left, and false ends the
    // connection; otherwise the flag records that the client waited, and the body is sent so it is
    // not left hanging.
    if (x.wait_for_hangup(2s)) return false;
    g_body_sent = true;
    x.send(body);
    return false;
  };
}

// Serves a redirect chain: each target maps to a handler; unknown targets are 404.
testing::Handler routes(std::vector<std::pair<std::string, testing::Handler>> table) {
  // Entries are checked in table order. A key matches either the bare target, which serves any
  // host, or host plus target, which serves one host: for Host probe.test and target /, the key
  // probe.test/ matches.
  return [=](Exchange& x) {
    for (const auto& [target, handler] : table) {
      if (target == x.request.target || target == x.request.host + x.request.target) {
        return handler(x);
      }
    }
    return x.send(http_response(404, "no route"));
  };
}

testing::Handler redirect(int status, std::string location) {
  return page(status, "moved", {"Location: " + location});
}

// One ProbeScenario parameter; the server factory is called inside the test, so each run gets a
// fresh handler.
struct Scenario {
  std::string name;
  std::string domain;
  std::function<testing::Handler()> server;  // empty: nothing listens
  ProbeOutcome outcome;
  // Every line the probe prints, in order; a line ending in '*' is matched as a prefix.
  std::vector<std::string> lines;
  // untrusted makes the server present a certificate outside the trusted authority; body_unread
  // makes the test check g_body_sent once the server has finished.
  bool untrusted = false;
  bool body_unread = false;  // the server checks that the client hung up after the headers
};

// Lets gtest show a scenario by its name in failure output instead of dumping its fields.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// The first line printed when probing probe.test; scenarios with another domain spell theirs out.
const std::string kTrying = "DEBUG: Trying to connect to https://probe.test...";

std::vector<Scenario> scenarios() {
  using P = ProbeOutcome;
  return {
      {"status_200", "probe.test", [] { return page(200, kNormalPage); }, P::Reachable,
       {kTrying}},
      {"phrase_mixed_case_latin", "probe.test",
       [] { return page(200, "<p>You have been BlOcKeD bY the operator</p>"); }, P::Blocked,
       {kTrying, "DEBUG: Detected block page content"}},
      {"phrase_capital_cyrillic", "probe.test",
       [] { return page(200, "<h1>ДОСТУП ОГРАНИЧЕН</h1>"); }, P::Blocked,
       {kTrying, "DEBUG: Detected block page content"}},
      {"phrase_mixed_cyrillic", "probe.test",
       [] { return page(200, "Ресурс ЗаБлОкИрОвАн"); }, P::Blocked,
       {kTrying, "DEBUG: Detected block page content"}},
      {"regulator_address", "probe.test",
       [] { return page(200, "Contact Zapret-Info@RKN.gov.ru"); }, P::Blocked,
       {kTrying, "DEBUG: Detected block page content"}},
      {"redirect_to_other_host_warning_body_unread", "probe.test",
       [] {
         // The probe reports Blocked from this cross-host redirect alone and must hang up after
         // the headers; the /home case below shows that not every cross-host redirect is judged
         // this way.
         return routes({{"probe.test/", redirect(302, "https://elsewhere.test/warning?x=1")},
                        {"elsewhere.test/warning?x=1", body_only_if_waited_for(200)}});
       },
       P::Blocked,
       {kTrying,
        "DEBUG: Redirected from https://probe.test/ to https://elsewhere.test/warning?x=1",
        "DEBUG: Detected redirect to potential block page: https://elsewhere.test/warning?x=1"},
       false, true},
      {"redirect_to_other_host_plain_reads_body", "probe.test",
       [] {
         // Cross-host redirect to a plain page: the verdict comes from reading kBlockPage in the
         // body.
         return routes({{"probe.test/", redirect(301, "https://elsewhere.test/home")},
                        {"elsewhere.test/home", page(200, kBlockPage)}});
       },
       P::Blocked,
       {kTrying, "DEBUG: Redirected from https://probe.test/ to https://elsewhere.test/home",
        "DEBUG: Detected block page content"}},
      {"same_host_redirect_to_blocked_path_body_decides", "probe.test",
       [] {
         // Keys without a host match any host. A same-host redirect to a path containing blocked
         // is no verdict by itself; the normal page at the end makes it Reachable.
         return routes({{"/", redirect(307, "/blocked/page")},
                        {"/blocked/page", page(200, kNormalPage)}});
       },
       P::Reachable,
       {kTrying, "DEBUG: Redirected from https://probe.test/ to https://probe.test/blocked/page"}},
      {"redirect_location_with_a_space_and_cyrillic", "probe.test",
       [] {
         // The Location holds a space and Cyrillic, and the route key is its percent-encoded form,
         // so the probe is answered only if it encodes the path before requesting it; the logged
         // URL is the encoded one.
         return routes({{"/", redirect(302, "/a b/путь")},
                        {"/a%20b/%d0%bf%d1%83%d1%82%d1%8c", page(200, kNormalPage)}});
       },
       P::Reachable,
       {kTrying,
        "DEBUG: Redirected from https://probe.test/ to https://probe.test/a%20b/"
        "%d0%bf%d1%83%d1%82%d1%8c"}},
      {"request_in_capitals_no_redirect_line", "PROBE.Test",
       [] { return page(200, kNormalPage); }, P::Reachable,
       {"DEBUG: Trying to connect to https://PROBE.Test..."}},
      {"final_address_differs_only_in_case", "probe.test",
       [] {
         // Answers by Host header: probe.test gets a 308 to the same name in capitals, and any
         // other host gets the normal page.
         return [](Exchange& x) {
           if (x.request.host == "probe.test") {
             return x.send(http_response(308, "", {"Location: https://PROBE.TEST/"}));
           }
           // The expected output has no Redirected line, so a final address that differs from the
           // start only in letter case is not reported as a redirect.
           return x.send(http_response(200, kNormalPage));
         };
       },
       P::Reachable, {kTrying}},
      {"status_403_body_unread", "probe.test", [] { return body_only_if_waited_for(403); },
       P::ConnectionError, {kTrying, "DEBUG: HTTP error status: 403"}, false, true},
      {"status_451_body_unread", "probe.test", [] { return body_only_if_waited_for(451); },
       P::ConnectionError, {kTrying, "DEBUG: HTTP error status: 451"}, false, true},
      {"brotli_body_read_as_received", "probe.test",
       [] { return page(200, brotli(kBlockPage), {"Content-Encoding: br"}); }, P::Reachable,
       {kTrying}},
      {"deflate_body_read_as_received", "probe.test",
       [] { return page(200, compress(kBlockPage, 15), {"Content-Encoding: deflate"}); },
       P::Reachable, {kTrying}},
      {"gzip_body_decompressed", "probe.test",
       [] { return page(200, compress(kBlockPage, 31), {"Content-Encoding: gzip"}); },
       P::Blocked, {kTrying, "DEBUG: Detected block page content"}},
      {"x_gzip_body_decompressed", "probe.test",
       [] { return page(200, compress(kBlockPage, 31), {"Content-Encoding: x-gzip"}); },
       P::Blocked, {kTrying, "DEBUG: Detected block page content"}},
      {"body_at_limit", "probe.test", [] { return page(200, std::string(kLimit, 'a')); },
       P::Reachable, {kTrying}},
      {"body_one_byte_over_limit", "probe.test",
       [] { return page(200, std::string(kLimit + 1, 'a')); }, P::ConnectionError,
       {kTrying,
        "DEBUG: Error reading response body: response is too big: more than 10485760 bytes"}},
      {"gzip_body_at_limit_after_decompression", "probe.test",
       [] {
         // Gzip that inflates to exactly kLimit bytes is accepted; the next scenario adds one byte
         // and fails, so the limit applies after decompression.
         return page(200, compress(std::string(kLimit, 'a'), 31), {"Content-Encoding: gzip"});
       },
       P::Reachable, {kTrying}},
      {"gzip_body_over_limit_after_decompression", "probe.test",
       [] {
         return page(200, compress(std::string(kLimit + 1, 'a'), 31),
                     {"Content-Encoding: gzip"});
       },
       P::ConnectionError,
       {kTrying,
        "DEBUG: Error reading response body: response is too big: more than 10485760 bytes"}},
      {"invalid_utf8_repaired", "probe.test",
       [] { return page(200, "\xFF\xFE \xD0\x94\xD0\x9E\xD0\xA1\xD0\xA2\xD0\xA3\xD0\x9F "
                             "\xD0\x9E\xD0\x93\xD0\xA0\xD0\x90\xD0\x9D\xD0\x98\xD0\xA7\xD0"
                             "\x95\xD0\x9D \xC3"); },
       P::Blocked, {kTrying, "DEBUG: Detected block page content"}},
      {"three_redirects_followed", "probe.test",
       [] {
         // 301, 302 and 303 are followed, the third to an absolute URL on the same host; a single
         // Redirected line goes from the start address to the final one.
         return routes({{"/", redirect(301, "/r1")}, {"/r1", redirect(302, "/r2")},
                        {"/r2", redirect(303, "https://probe.test/r3")},
                        {"/r3", page(200, kNormalPage)}});
       },
       P::Reachable, {kTrying, "DEBUG: Redirected from https://probe.test/ to https://probe.test/r3"}},
      {"fourth_redirect_too_many", "probe.test",
       [] {
         // A fourth redirect exceeds the maximum of three, so the probe ends on a transport error
         // instead of reaching /r4.
         return routes({{"/", redirect(301, "/r1")}, {"/r1", redirect(302, "/r2")},
                        {"/r2", redirect(307, "/r3")}, {"/r3", redirect(308, "/r4")},
                        {"/r4", page(200, kNormalPage)}});
       },
       P::ConnectionError,
       {kTrying,
        "DEBUG: Transport error: Number of redirects hit maximum amount: Maximum (3) redirects "
        "followed",
        "DEBUG: Other transport error: Number of redirects hit maximum amount"}},
      {"any_3xx_after_three_redirects_too_many", "probe.test",
       [] {
         // After three redirects even a 302 without Location counts as one too many, whereas the
         // same 302 as a first answer is read as a page.
         return routes({{"/", redirect(301, "/r1")}, {"/r1", redirect(302, "/r2")},
                        {"/r2", redirect(307, "/r3")}, {"/r3", page(302, kNormalPage)}});
       },
       P::ConnectionError,
       {kTrying,
        "DEBUG: Transport error: Number of redirects hit maximum amount: Maximum (3) redirects "
        "followed",
        "DEBUG: Other transport error: Number of redirects hit maximum amount"}},
      {"redirect_status_without_location_is_an_answer", "probe.test",
       [] { return page(302, kBlockPage); }, P::Blocked,
       {kTrying, "DEBUG: Detected block page content"}},
      {"other_3xx_with_location_is_an_answer", "probe.test",
       [] { return page(300, kNormalPage, {"Location: https://elsewhere.test/blocked"}); },
       P::Reachable, {kTrying}},
      {"redirect_to_unsupported_scheme", "probe.test",
       [] { return redirect(302, "ftp://probe.test/file"); }, P::DnsError,
       {kTrying, "DEBUG: Transport error: Unsupported protocol: *",
        "DEBUG: Network error: Unsupported protocol"}},
      {"stall_before_status_line", "probe.test",
       [] { return [](Exchange& x) { x.pause(8s); return false; }; }, P::Timeout,
       {kTrying,
        "DEBUG: Transport error: Timeout was reached: Operation timed out: nothing received or "
        "sent for 5000 milliseconds"}},
      {"stall_in_the_middle_of_the_body", "probe.test",
       [] {
         return [](Exchange& x) {
           // Declares 1000 body bytes but sends only 100, then stays silent for 8 s, past the
           // checker's 5000 ms stall time-out; pause ends early if the server stops.
           x.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'a'));
           x.pause(8s);
           return false;
         };
       },
       P::ConnectionError,
       {kTrying,
        "DEBUG: Error reading response body: Timeout was reached: Operation timed out: nothing "
        "received or sent for 5000 milliseconds"}},
      {"connection_closed_in_the_middle_of_the_body", "probe.test",
       [] {
         return [](Exchange& x) {
           // The same short body, but returning false closes the connection at once, so the read
           // fails on the missing 900 bytes rather than on a time-out.
           x.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'a'));
           return false;
         };
       },
       P::ConnectionError, {kTrying, "DEBUG: Error reading response body: *"}},
      {"refused_port", "probe.test", nullptr, P::ConnectionError,
       {kTrying, "DEBUG: Transport error: Couldn't connect to server: *",
        "DEBUG: Other transport error: Couldn't connect to server"}},
      {"name_does_not_resolve", "nowhere.test", [] { return page(200, kNormalPage); },
       P::ConnectionError,
       {"DEBUG: Trying to connect to https://nowhere.test...",
        "DEBUG: Transport error: Couldn't resolve host name: *",
        "DEBUG: Other transport error: Couldn't resolve host name"}},
      {"certificate_does_not_verify", "probe.test", [] { return page(200, kNormalPage); },
       P::ConnectionError,
       {kTrying, "DEBUG: Transport error: SSL peer certificate or SSH remote key was not OK: *",
        "DEBUG: Other transport error: SSL peer certificate or SSH remote key was not OK"},
       true},
      {"invalid_url", "bad host", [] { return page(200, kNormalPage); }, P::DnsError,
       {"DEBUG: Trying to connect to https://bad host...",
        "DEBUG: Transport error: URL using bad/illegal format or missing URL: *",
        "DEBUG: Network error: URL using bad/illegal format or missing URL"}},
  };
}

// getline drops each newline, so output that ends in a newline gives no trailing empty line, and
// no output gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void expect_lines(const std::vector<std::string>& actual,
                  const std::vector<std::string>& expected) {
  // The count is asserted first so the loop never indexes past actual; a failure prints every
  // line.
  ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string& want = expected[i];
    // A trailing star compares only the text before it: for DEBUG: Error reading response body: *
    // the first 36 characters must match.
    if (!want.empty() && want.back() == '*') {
      EXPECT_EQ(actual[i].substr(0, want.size() - 1), want.substr(0, want.size() - 1));
    } else {
      EXPECT_EQ(actual[i], want);
    }
  }
}

class ProbeScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(ProbeScenario, Outcome) {
  VELTOR_IN_TEST_NETWORK();
  const Scenario& s = GetParam();
  testing::TestNetwork net(kNames);
  std::unique_ptr<testing::HttpsTestServer> server;
  // With no server factory nothing listens, which gives the refused-port case.
  if (s.server) {
    server = std::make_unique<testing::HttpsTestServer>(
        s.untrusted ? net.untrusted_cert() : net.server_cert(), s.server());
  }
  ::testing::internal::CaptureStdout();
  // The probe's DEBUG lines go to standard output, which is captured around this call only.
  const ProbeOutcome outcome = check_host(NetworkChecker{}, s.domain);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // Outcomes are compared as integers so a mismatch prints numbers, with the captured output shown
  // alongside.
  EXPECT_EQ(static_cast<int>(outcome), static_cast<int>(s.outcome)) << printed;
  expect_lines(split_lines(printed), s.lines);
  // Destroying the server joins its connection threads, so the flag is read only after
  // body_only_if_waited_for has either seen the hangup or sent the body.
  if (s.body_unread) {
    server.reset();  // waits for the connection's end
    EXPECT_FALSE(g_body_sent) << "the probe waited for a body it must not read";
  }
}

// Each test is named after its scenario, so the names must be unique and made of identifier
// characters.
INSTANTIATE_TEST_SUITE_P(Loopback, ProbeScenario, ::testing::ValuesIn(scenarios()),
                         [](const auto& info) { return info.param.name; });

sockaddr_in https_loopback() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(443);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A socket on 127.0.0.1:443 that listens and never accepts; -1 on failure.
int silent_listener(int backlog) {
  // Closes the socket when bind or listen fails, so -1 leaves nothing open.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = https_loopback();
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, backlog) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// A common way of blocking: the TCP connection comes up and the TLS ClientHello is then
// dropped. The handshake's reads stall like any later read and end on the checker's time-out,
// not on the much longer connection time-out.
TEST(ProbeStall, HandshakeWithoutAnswerEndsOnTheStallTimeout) {
  VELTOR_IN_TEST_NETWORK();
  testing::TestNetwork net(kNames);
  // The kernel completes the connections; nobody ever reads or answers them.
  const int listener = silent_listener(8);
  ASSERT_GE(listener, 0);

  ::testing::internal::CaptureStdout();
  // A 1000 ms stall time-out keeps the test short; the expected message repeats that value,
  // showing that it bounds the TLS handshake reads too.
  const ProbeOutcome outcome = check_host(NetworkChecker{1000ms}, "probe.test");
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ::close(listener);
  EXPECT_EQ(static_cast<int>(outcome), static_cast<int>(ProbeOutcome::Timeout)) << printed;
  expect_lines(split_lines(printed),
               {kTrying,
                "DEBUG: Transport error: Timeout was reached: Operation timed out: nothing "
                "received or sent for 1000 milliseconds"});
}

// Throttling networks hand bytes over slowly but steadily. A TLS record is read only once its
// last byte is in, so a 16 KB record at 2 KB/s completes only every 8 s; and a handshake at a
// few hundred bytes every 3 s takes longer in all than the connection time-out. Neither is a
// stall: bytes keep arriving.
struct ThrottledCase {
  std::string name;
  testing::Throttle throttle;
  std::string body;
  int extra_names;  // on the certificate: a big one, as sites behind CDNs send, makes a long handshake
  std::chrono::seconds handshake_longer_than;
};

void PrintTo(const ThrottledCase& c, std::ostream* os) { *os << c.name; }

class ProbeThrottled : public ::testing::TestWithParam<ThrottledCase> {};

TEST_P(ProbeThrottled, IsReachable) {
  VELTOR_IN_TEST_NETWORK();
  const ThrottledCase& c = GetParam();
  testing::TestNetwork net(kNames);
  const auto started = std::chrono::steady_clock::now();
  // Written by the server's connection thread when the request arrives and read here afterwards,
  // hence atomic.
  std::atomic<std::chrono::steady_clock::duration> handshake{};
  std::vector<std::string> names = kNames;
  // Each extra name enlarges the server certificate; 120 of them make the handshake pass 30 s at
  // the second case's rate.
  for (int i = 0; i < c.extra_names; ++i) names.push_back("host-" + std::to_string(i) + ".probe.test");
  testing::HttpsTestServer server(
      testing::issue_server_cert(net.ca(), names),
      [&](Exchange& x) {
        handshake = std::chrono::steady_clock::now() - started;  // the request is in
        return x.send(http_response(200, c.body));
      },
      "127.0.0.1", 0);
  testing::ThrottledRelay relay(server.port(), c.throttle);

  ::testing::internal::CaptureStdout();
  const ProbeOutcome outcome = check_host(NetworkChecker{}, "probe.test");
  const std::string printed = ::testing::internal::GetCapturedStdout();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(static_cast<int>(outcome), static_cast<int>(ProbeOutcome::Reachable)) << printed;
  expect_lines(split_lines(printed), {kTrying});
  // The bound is 0 s for the body case and 30 s for the handshake case, showing that its handshake
  // alone outlasted the connection time-out and still succeeded.
  EXPECT_GT(handshake.load(), c.handshake_longer_than);
  // The relay really held the bytes back: a whole record took longer than the stall time-out.
  EXPECT_GT(took, std::chrono::seconds(8)) << relay.delivered() << " bytes";
}

// The first case sends 1000 bytes every 500 ms, the 2 KB/s of the note above, and its 24000-byte
// body spans more than one 16 KB TLS record.
INSTANTIATE_TEST_SUITE_P(
    Loopback, ProbeThrottled,
    ::testing::Values(
        ThrottledCase{"body_at_2_kb_per_second", {1000, 500ms}, std::string(24'000, 'a'), 0, 0s},
        ThrottledCase{"handshake_of_300_bytes_every_3_seconds", {300, 3s}, kNormalPage, 120,
                      30s}),
    [](const auto& info) { return info.param.name; });

// A TCP connection that never comes up ends on the connection time-out of 30 s. The listener's
// queue is full, so the kernel drops the probe's connection requests without an answer.
TEST(ProbeConnect, AConnectionThatNeverComesUpEndsAfterThirtySeconds) {
  VELTOR_IN_TEST_NETWORK();
  testing::TestNetwork net(kNames);
  // Backlog 0 plus one connection that is never accepted fill the listener's queue, so later
  // connection requests get no answer.
  const int listener = silent_listener(0);
  ASSERT_GE(listener, 0);
  const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = https_loopback();
  // This connect must succeed so that the filler occupies the queue before the probe starts.
  ASSERT_EQ(::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  const auto started = std::chrono::steady_clock::now();
  ::testing::internal::CaptureStdout();
  const ProbeOutcome outcome = check_host(NetworkChecker{}, "probe.test");
  const std::string printed = ::testing::internal::GetCapturedStdout();
  const auto took = std::chrono::steady_clock::now() - started;
  ::close(filler);
  ::close(listener);
  EXPECT_EQ(static_cast<int>(outcome), static_cast<int>(ProbeOutcome::Timeout)) << printed;
  expect_lines(split_lines(printed),
               {kTrying, "DEBUG: Transport error: Timeout was reached: *"});
  // At least 30 s shows that the probe waited out the whole connection time-out, not the shorter
  // stall time-out.
  EXPECT_GE(took, 30s);
}

TEST(ProbeRequest, BrowserHeadersInOrderNoProxyFreshConnection) {
  VELTOR_IN_TEST_NETWORK();
  testing::TestNetwork net(kNames);
  testing::HttpsTestServer server(net.server_cert(), page(200, kNormalPage));
  // A proxy in the environment is not consulted: nothing listens there.
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
    // Port 9 on loopback has no listener, so a probe that used any of these proxies would fail
    // rather than come back Reachable.
    setenv(name, "http://127.0.0.1:9", 1);
  }
  // Removing no_proxy keeps an inherited setting from exempting the test hosts from the proxy.
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");

  EXPECT_EQ(check_host(NetworkChecker{}, "probe.test"), ProbeOutcome::Reachable);
  EXPECT_EQ(check_host(NetworkChecker{}, "probe.test"), ProbeOutcome::Reachable);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Two probes over two connections show that no connection is reused, even though the request
  // sends Connection: keep-alive.
  EXPECT_EQ(server.connections(), 2) << "each probe opens its own connection";
  EXPECT_EQ(requests[0].request_line, "GET / HTTP/1.1");
  const std::vector<std::string> expected{
      "Host: probe.test",
      "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
      "Gecko) Chrome/122.0.0.0 Safari/537.36",
      "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,"
      "image/apng,*/*;q=0.8",
      "Accept-Language: en-US,en;q=0.9",
      "Accept-Encoding: gzip, deflate, br",
      "Cache-Control: max-age=0",
      "Connection: keep-alive",
      "Upgrade-Insecure-Requests: 1",
      "DNT: 1",
      "Sec-Fetch-Dest: document",
      "Sec-Fetch-Mode: navigate",
      "Sec-Fetch-Site: none",
      "Sec-Fetch-User: ?1",
      R"(Sec-Ch-Ua: "Chromium";v="122", "Not(A:Brand";v="24", "Google Chrome";v="122")",
      "Sec-Ch-Ua-Mobile: ?0",
      R"(Sec-Ch-Ua-Platform: "Windows")",
  };
  // The whole header list is compared, so order, spelling and the absence of extra headers all
  // matter.
  EXPECT_EQ(requests[0].headers, expected);
}

}  // namespace
}  // namespace veltor::network
