/*
 * Fetches one URL over HTTPS with libcurl into memory, within a byte limit and with stall
 * detection. https_fetch sets up one easy handle and a Transfer shared by the callbacks: on_body
 * grows the body, and on_progress asks the StallWatch about stalls. start records the status and
 * the announced length once. A non-2xx status is not an error, but events fire only for 2xx
 * answers.
 */
#include "plugins/updater/https_fetch.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "plugins/updater/stall_watch.hpp"

namespace veltor {

namespace {

struct CurlDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Transfer {
  CURL* easy = nullptr;
  const FetchLimits* limits = nullptr;
  const FetchEvents* events = nullptr;
  StallWatch* stall = nullptr;
  Fetched fetched;
  bool started = false;
  bool success = false;
  bool too_large = false;
  bool stalled = false;
};

// The first body bytes (or the end of an empty body): the status and length are known.
void start(Transfer& t) {
  // Runs once per transfer, whichever of on_body or https_fetch calls it first.
  if (t.started) return;
  t.started = true;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.fetched.status);
  t.success = t.fetched.status >= 200 && t.fetched.status <= 299;
  curl_off_t length = -1;
  curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  std::optional<std::uint64_t> announced;
  if (length >= 0) announced = static_cast<std::uint64_t>(length);
  // An announced length over the limit stops here, before the reserve, so a large Content-Length
  // never causes a large allocation; on_body then refuses the first bytes.
  if (announced && *announced > t.limits->max_bytes) {
    t.too_large = true;
    return;
  }
  if (announced) t.fetched.body.reserve(static_cast<std::size_t>(*announced));
  if (t.success && t.events->started) t.events->started(announced);
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  start(t);
  // Also counts the bytes when no length was announced or the server sends more than it announced;
  // CURL_WRITEFUNC_ERROR makes libcurl end the transfer with an error.
  if (t.too_large || t.fetched.body.size() + n > t.limits->max_bytes) {
    t.too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  t.fetched.body.insert(t.fetched.body.end(), data, data + n);
  if (t.success && t.events->chunk) t.events->chunk(n);
  return n;
}

// libcurl calls this at least once a second, also while it connects or nothing arrives.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  // A non-zero return makes libcurl abort; the flag lets https_fetch report the stall instead of
  // libcurl's own abort text.
  t.stalled = t.stall->stalled(StallWatch::Clock::now(), static_cast<std::uint64_t>(received));
  return t.stalled ? 1 : 0;
}

std::string stall_text(const FetchLimits& limits) {
  const auto ms = limits.stall.count();
  // E.g. 30000 ms gives "30 s", and 1500 ms gives "1500 ms".
  const std::string time =
      ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  if (limits.stall_bytes <= 1) return "the transfer stalled: no byte arrived in " + time;
  return "the transfer stalled: fewer than " + std::to_string(limits.stall_bytes) +
         " bytes arrived in " + time;
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Result<Fetched> https_fetch(const std::string& url, const std::vector<std::string>& headers,
                            const FetchLimits& limits, const FetchEvents& events) {
  init_curl_once();
  std::unique_ptr<CURL, CurlDeleter> easy(curl_easy_init());
  if (!easy) return fail("cannot start an HTTPS request");
  std::unique_ptr<curl_slist, CurlDeleter> list;
  for (const auto& header : headers) {
    // After the first append, libcurl returns the same head, so the old owner is released before
    // reset rather than freeing the list just grown; on failure, `list` still owns the list and
    // frees it.
    curl_slist* grown = curl_slist_append(list.get(), header.c_str());
    if (!grown) return fail("cannot start an HTTPS request");
    (void)list.release();
    list.reset(grown);
  }
  StallWatch stall(limits.stall, limits.stall_bytes, StallWatch::Clock::now());
  Transfer t;
  t.easy = easy.get();
  t.limits = &limits;
  t.events = &events;
  t.stall = &stall;
  char error_text[CURL_ERROR_SIZE] = "";
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  // Redirects, up to 5, are followed only to https URLs, with the certificate and host name
  // checked.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "veltor-discord-updater");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_text);

  const CURLcode code = curl_easy_perform(e);
  // Size is checked first, because an over-limit body also ends with a libcurl error code.
  if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return fail("the answer is larger than " + std::to_string(limits.max_bytes) + " bytes");
  }
  if (t.stalled) return fail(stall_text(limits));
  if (code != CURLE_OK) {
    return fail(error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(code));
  }
  // An empty body never calls on_body, so the status is read here; start may also only now find an
  // announced length over the limit.
  start(t);
  if (t.too_large) {
    return fail("the answer is larger than " + std::to_string(limits.max_bytes) + " bytes");
  }
  return std::move(t.fetched);
}

}  // namespace veltor
