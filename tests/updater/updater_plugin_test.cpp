// The updater's commands against an HTTPS server on loopback, reached under the service's host
// name in private namespaces, with packages signed by Debian's minisign.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>

#include "https_test_server.hpp"
#include "minisign_fixture.hpp"
#include "test_network.hpp"
#include "updater_test_app.hpp"

namespace veltor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kHost = "api.veltor.app";
const std::string kEndpoint = std::string("https://") + kHost + "/version/current";
const std::string kPackageUrl = std::string("https://") + kHost + "/packages/veltor-discord";

class UpdaterPluginTest : public ::testing::Test {
 protected:
  // Inside the namespaces: the program file, a package and its signature, and a server whose
  // answer to the manifest request the test sets.
  void start(UpdaterLimits limits = {}) {
    net_ = std::make_unique<TestNetwork>(std::vector<std::string>{kHost});
    dir_ = TestNetwork::scratch() / "app";
    fs::create_directories(dir_);
    write_text(program(), "the old program");
    fs::permissions(program(), static_cast<fs::perms>(0755));
    set_package("the new program " + std::string(300000, 'p'));
    server_ = std::make_unique<HttpsTestServer>(net_->server_cert(), [this](Exchange& x) {
      if (x.request.target == "/version/current") return manifest_handler_(x);
      if (x.request.target == "/packages/veltor-discord") return x.send(http_response(200, package_));
      return x.send(http_response(404, ""));
    });
    app_ = std::make_unique<UpdaterTestApp>(
        Json{{"endpoints", {kEndpoint}},
             {"pubkey", public_key_setting(update_keys_dir() / "update-test.pub")}},
        std::move(limits), program());
  }

  fs::path program() const { return dir_ / "veltor-discord"; }

  void set_package(std::string bytes) {
    package_ = std::move(bytes);
    write_text(dir_ / "package", package_);
    signature_ = minisign_sign(dir_ / "package", update_keys_dir() / "update-test.key", false);
  }

  void offer(const std::string& version, const std::string& signature) {
    Json manifest = {{"version", version},
                     {"notes", "Исправления"},
                     {"pub_date", "2026-12-16T12:00:00Z"},
                     {"platforms", {{"linux-x86_64", {{"url", kPackageUrl}, {"signature", signature}}}}}};
    answer_with(http_response(200, manifest.dump(), {"Content-Type: application/json"}));
  }
  void answer_with(std::string response) {
    manifest_handler_ = [response](Exchange& x) { return x.send(response); };
  }

  // check, which must offer an update; its rid.
  Json check_offer() {
    auto answer = app_->call("updater", "check");
    EXPECT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value["available"], true) << answer.value;
    return answer.value["rid"];
  }

  std::unique_ptr<TestNetwork> net_;
  fs::path dir_;
  std::string package_;
  std::string signature_;
  std::function<bool(Exchange&)> manifest_handler_ = [](Exchange& x) {
    return x.send(http_response(204, ""));
  };
  std::unique_ptr<HttpsTestServer> server_;
  std::unique_ptr<UpdaterTestApp> app_;
};

TEST_F(UpdaterPluginTest, NoUpdateWhenTheServiceAnswers204) {
  VELTOR_IN_TEST_NETWORK();
  start();
  auto answer = app_->call("updater", "check");
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value, (Json{{"available", false}}));
  auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].request_line, "GET /version/current HTTP/1.1");
  EXPECT_NE(std::find(requests[0].headers.begin(), requests[0].headers.end(),
                      "Accept: application/json"),
            requests[0].headers.end());
}

TEST_F(UpdaterPluginTest, AnOfferedUpdateIsDescribedAndInstalledWithItsEventsInOrder) {
  VELTOR_IN_TEST_NETWORK();
  start();
  offer("v0.1.7", signature_);
  auto answer = app_->call("updater", "check");
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value["available"], true);
  EXPECT_EQ(answer.value["currentVersion"], "0.1.6");
  EXPECT_EQ(answer.value["version"], "0.1.7");
  EXPECT_EQ(answer.value["date"], "2026-12-16T12:00:00Z");
  EXPECT_EQ(answer.value["body"], "Исправления");
  ASSERT_TRUE(answer.value["rid"].is_number_unsigned());

  auto installed = app_->call("updater", "download_and_install",
                              {{"onEvent", channel_arg(41)}, {"rid", answer.value["rid"]}});
  ASSERT_TRUE(installed.ok) << installed.value;
  EXPECT_TRUE(installed.value.is_null());
  EXPECT_EQ(read_text(program()), package_);

  auto events = app_->channel_messages(41);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(),
            (Json{{"event", "Started"}, {"data", {{"contentLength", package_.size()}}}}));
  EXPECT_EQ(events.back(), (Json{{"event", "Finished"}}));
  std::size_t received = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    ASSERT_EQ(events[i]["event"], "Progress") << events[i];
    received += events[i]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(received, package_.size());
}

TEST_F(UpdaterPluginTest, AbsentNotesAndDateAnswerEmptyTexts) {
  VELTOR_IN_TEST_NETWORK();
  start();
  answer_with(http_response(
      200, Json{{"version", "0.2.0"}, {"url", kPackageUrl}, {"signature", signature_}}.dump()));
  auto answer = app_->call("updater", "check");
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value["date"], "");
  EXPECT_EQ(answer.value["body"], "");
}

TEST_F(UpdaterPluginTest, APackageThatDoesNotVerifyIsNeverWritten) {
  VELTOR_IN_TEST_NETWORK();
  start();
  const auto other = minisign_key_pair(dir_);
  const std::string good_package = package_;
  write_text(dir_ / "other-signed", good_package);
  const std::string foreign = minisign_sign(dir_ / "other-signed", other.second, false);
  struct Case {
    const char* name;
    std::string package;
    std::string signature;
    std::string error;
  };
  std::string tampered = good_package;
  tampered[tampered.size() / 2] ^= 0x01;
  const std::vector<Case> cases = {
      {"a tampered package", tampered, signature_, "signature does not verify"},
      {"a signature from another key", good_package, foreign, "signed with another key"},
      {"a garbage signature", good_package, "garbage", "not valid Base64"},
  };
  for (const auto& c : cases) {
    package_ = c.package;
    offer("0.1.7", c.signature);
    auto rid = check_offer();
    auto answer = app_->call("updater", "download_and_install",
                             {{"onEvent", channel_arg(1)}, {"rid", rid}});
    ASSERT_FALSE(answer.ok) << c.name;
    EXPECT_NE(answer.value.get<std::string>().find(c.error), std::string::npos)
        << c.name << ": " << answer.value;
    EXPECT_EQ(read_text(program()), "the old program") << c.name;
  }
}

TEST_F(UpdaterPluginTest, APackageAboveTheBoundIsRefused) {
  VELTOR_IN_TEST_NETWORK();
  UpdaterLimits limits;
  limits.download.max_bytes = 100000;
  start(limits);
  offer("0.1.7", signature_);
  // Announced too large, and sent without a length (chunked) beyond the bound.
  for (bool announced : {true, false}) {
    server_.reset();
    server_ = std::make_unique<HttpsTestServer>(net_->server_cert(), [&, announced](Exchange& x) {
      if (x.request.target == "/version/current") return manifest_handler_(x);
      if (announced) return x.send(http_response(200, package_));
      std::string head = "HTTP/1.1 200 X\r\nTransfer-Encoding: chunked\r\n\r\n";
      if (!x.send(head)) return false;
      for (std::size_t at = 0; at < package_.size(); at += 16384) {
        const auto piece = package_.substr(at, 16384);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        if (!x.send(size + piece + "\r\n")) return false;
      }
      return x.send("0\r\n\r\n") && false;
    });
    auto rid = check_offer();
    auto answer = app_->call("updater", "download_and_install",
                             {{"onEvent", channel_arg(2)}, {"rid", rid}});
    ASSERT_FALSE(answer.ok) << announced;
    EXPECT_NE(answer.value.get<std::string>().find("larger than 100000 bytes"), std::string::npos)
        << answer.value;
    EXPECT_EQ(read_text(program()), "the old program");
  }
}

TEST_F(UpdaterPluginTest, DownloadKeepsTheVerifiedPackageForInstall) {
  VELTOR_IN_TEST_NETWORK();
  start();
  offer("0.1.7", signature_);
  auto rid = check_offer();
  auto early = app_->call("updater", "install", {{"rid", rid}});
  EXPECT_FALSE(early.ok);
  EXPECT_EQ(early.value, "the update has not been downloaded");
  auto downloaded = app_->call("updater", "download", {{"onEvent", channel_arg(3)}, {"rid", rid}});
  ASSERT_TRUE(downloaded.ok) << downloaded.value;
  EXPECT_EQ(read_text(program()), "the old program") << "download alone installs nothing";
  auto installed = app_->call("updater", "install", {{"rid", rid}});
  ASSERT_TRUE(installed.ok) << installed.value;
  EXPECT_EQ(read_text(program()), package_);
}

TEST_F(UpdaterPluginTest, ARidThatNamesNoPendingUpdateIsAnError) {
  VELTOR_IN_TEST_NETWORK();
  start();
  offer("0.1.7", signature_);
  auto rid = check_offer();
  // Another plug-in's resource is not an update.
  const auto foreign = app_->app().resources().add("store", std::make_shared<int>(5));
  const std::string not_an_id =
      "invalid args `rid` for command `download_and_install`: expected a resource id, got ";
  const std::vector<std::pair<Json, std::string>> cases = {
      {9999, "no pending update has the resource id 9999"},
      {foreign, "no pending update has the resource id " + std::to_string(foreign)},
      {"1", not_an_id + "string"},
      {-1, not_an_id + "number"},
      {Json::array({Json::array({std::string(1000, 'x')})}), not_an_id + "array"},
  };
  for (const auto& [bad, error] : cases) {
    auto answer = app_->call("updater", "download_and_install",
                             {{"onEvent", channel_arg(4)}, {"rid", bad}});
    EXPECT_FALSE(answer.ok) << bad;
    EXPECT_EQ(answer.value, error);
  }
  auto missing = app_->call("updater", "install", Json::object());
  EXPECT_EQ(missing.value, "invalid args `rid` for command `install`: command install missing required key rid");
  ASSERT_TRUE(app_->call("resources", "close", {{"rid", rid}}).ok);
  auto closed = app_->call("updater", "install", {{"rid", rid}});
  EXPECT_FALSE(closed.ok);
  EXPECT_EQ(closed.value, "no pending update has the resource id " + rid.dump());
  EXPECT_EQ(read_text(program()), "the old program");
}

TEST_F(UpdaterPluginTest, FailedChecksNameWhatWentWrong) {
  VELTOR_IN_TEST_NETWORK();
  start();
  struct Case {
    const char* name;
    std::string response;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"404", http_response(404, "no"), "Could not fetch a valid release JSON from the remote"},
      {"500", http_response(500, "{}"), "Could not fetch a valid release JSON from the remote"},
      {"a manifest above 1 MiB", http_response(200, std::string(1100000, ' ')),
       "cannot fetch the update manifest: the answer is larger than 1048576 bytes"},
      {"a redirect to plain http",
       http_response(302, "", {"Location: http://api.veltor.app/version/current"}),
       "cannot fetch the update manifest: "},
  };
  for (const auto& c : cases) {
    answer_with(c.response);
    auto answer = app_->call("updater", "check");
    ASSERT_FALSE(answer.ok) << c.name;
    EXPECT_EQ(answer.value.get<std::string>().substr(0, c.error.size()), c.error)
        << c.name << ": " << answer.value;
  }
  // A server whose certificate no trusted authority issued.
  server_.reset();
  server_ = std::make_unique<HttpsTestServer>(net_->untrusted_cert(), [](Exchange& x) {
    return x.send(http_response(204, ""));
  });
  auto untrusted = app_->call("updater", "check");
  EXPECT_FALSE(untrusted.ok);
  EXPECT_NE(untrusted.value.get<std::string>().find("cannot fetch the update manifest"),
            std::string::npos)
      << untrusted.value;
}

// A server that trickles one byte a second, and one that takes the connection and never says a
// word: the check ends with an error within its bounds (a few seconds here).
TEST_F(UpdaterPluginTest, ASlowOrSilentServiceEndsTheCheck) {
  VELTOR_IN_TEST_NETWORK();
  UpdaterLimits limits;
  limits.check.connect = 2s;
  limits.check.stall = 2s;
  limits.check.total = 4s;
  start(limits);
  manifest_handler_ = [](Exchange& x) {
    if (!x.send("HTTP/1.1 200 X\r\nContent-Length: 100000\r\n\r\n")) return false;
    while (x.send("{") && x.pause(1s)) {
    }
    return false;
  };
  auto begun = std::chrono::steady_clock::now();
  auto trickled = app_->call("updater", "check");
  EXPECT_FALSE(trickled.ok);
  EXPECT_NE(trickled.value.get<std::string>().find("cannot fetch the update manifest"),
            std::string::npos)
      << trickled.value;
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 40s) << "the overall bound did not end it";

  server_.reset();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(443);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 8), 0);  // the kernel completes the connection; nobody reads
  begun = std::chrono::steady_clock::now();
  auto silent = app_->call("updater", "check");
  EXPECT_FALSE(silent.ok);
  EXPECT_NE(silent.value.get<std::string>().find("cannot fetch the update manifest"),
            std::string::npos)
      << silent.value;
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 40s) << "the connect bound did not end it";
  ::close(fd);
}

}  // namespace
}  // namespace veltor::testing
