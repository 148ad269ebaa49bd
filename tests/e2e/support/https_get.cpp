// One GET through the program's own HTTPS client (libcurl, the system's resolver and trust
// store), for end-to-end tests that check what a native request reaches.
//   e2e_https_get URL [HEADER...]
// prints "answered" and the body for a final status below 400, "status <code>" for another,
// or "error <text>" for a failed transport.
#include <cstdio>
#include <string>
#include <variant>

#include "network/https_client.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s URL [HEADER...]\n", argv[0]);
    return 2;
  }
  veltor::network::ClientSettings settings;
  settings.user_agent = "veltor-e2e";
  for (int i = 2; i < argc; ++i) settings.headers.emplace_back(argv[i]);
  const auto answer = veltor::network::https_get(argv[1], settings, [](const std::string&) { return true; });
  if (const auto* response = std::get_if<veltor::network::Response>(&answer)) {
    std::printf("answered\n%s", response->body ? response->body->c_str() : "");
    return 0;
  }
  if (const auto* status = std::get_if<veltor::network::StatusError>(&answer)) {
    std::printf("status %ld\n", status->code);
    return 0;
  }
  std::printf("error %s\n", std::get<veltor::network::TransportError>(answer).display.c_str());
  return 1;
}
