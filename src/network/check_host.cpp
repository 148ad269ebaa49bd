/*
 * Probes one site the way a browser's first visit would, and turns the result into a ProbeOutcome.
 * check_host builds the client settings and gives https_get a headers callback that can stop a
 * redirect to another host with a block-looking address before its body is read. AnswerJudge then
 * folds the returned Answer. A declined body or a body with block phrases is Blocked. An
 * unreadable body or a status of 400 or more is a connection error. Transport errors go through
 * classify_transport_error.
 */
#include <string>

#include "network/block_markers.hpp"
#include "network/debug_line.hpp"
#include "network/https_client.hpp"
#include "network/network_checker.hpp"
#include "network/unicode_lower.hpp"
#include "network/url_host.hpp"

namespace veltor::network {
namespace {

// A browser's first visit: Host and User-Agent come first, then exactly these, in order.
ClientSettings probe_client(const NetworkChecker& checker) {
  ClientSettings settings;
  // Only the stall time-out comes from the checker; the connect time-out stays at its default of
  // 30000 ms.
  settings.stall_timeout = checker.timeout;
  settings.user_agent =
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/122.0.0.0 Safari/537.36";
  settings.headers = {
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
  return settings;
}

struct AnswerJudge {
  ProbeOutcome operator()(Response& response) const {
    // body_read is false only when judge_headers returned false and https_get therefore declined
    // the body.
    if (!response.body_read) return ProbeOutcome::Blocked;  // decided at the headers
    if (!response.body) {
      debug_line("Error reading response body: " + response.body.error().message);
      return ProbeOutcome::ConnectionError;
    }
    if (is_block_page(*response.body)) {
      debug_line("Detected block page content");
      return ProbeOutcome::Blocked;
    }
    return ProbeOutcome::Reachable;
  }
  ProbeOutcome operator()(const StatusError& error) const {
    debug_line("HTTP error status: " + std::to_string(error.code));
    return ProbeOutcome::ConnectionError;
  }
  ProbeOutcome operator()(const TransportError& error) const {
    debug_line("Transport error: " + error.display);
    return classify_transport_error(error);
  }
};

}  // namespace

ProbeOutcome check_host(const NetworkChecker& checker, std::string_view domain) {
  const std::string url = "https://" + std::string(domain);
  debug_line("Trying to connect to " + url + "...");

  // Both addresses in libcurl's normal form, so a direct answer is no redirect.
  auto normalised = normalise_url(url);
  const std::string request = to_lower_full(normalised ? *normalised : url);

  // A redirect to another host that looks like a block page decides before the body.
  auto judge_headers = [&](const std::string& final_url) {
    const std::string reached = to_lower_full(final_url);
    if (reached == request) return true;
    debug_line("Redirected from " + request + " to " + reached);
    // A redirect within the same host is never judged as a block here, whatever its path holds.
    if (url_host(request) != url_host(reached) && is_block_url(reached)) {
      debug_line("Detected redirect to potential block page: " + reached);
      return false;
    }
    return true;
  };

  Answer answer = https_get(url, probe_client(checker), judge_headers);
  return std::visit(AnswerJudge{}, answer);
}

}  // namespace veltor::network
