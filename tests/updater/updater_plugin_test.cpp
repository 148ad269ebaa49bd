// The updater's commands against an HTTPS server on loopback, reached under the service's host
// name in private namespaces, with packages signed by Debian's minisign.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>

#include "https_test_server.hpp"
#include "context/program_identity.hpp"
#include "minisign_fixture.hpp"
#include "plugins/updater/install_update.hpp"
#include "test_network.hpp"
#include "update_fixtures.hpp"
#include "updater_test_app.hpp"

namespace veltor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Both URLs the plug-in fetches are under this one host, so the server below tells requests apart
// by target alone.
constexpr const char* kHost = "api.veltor.app";
const std::string kEndpoint = std::string("https://") + kHost + "/version/current";
const std::string kPackageUrl = std::string("https://") + kHost + "/packages/veltor-discord";

class UpdaterPluginTest : public ::testing::Test {
 protected:
  // Inside the namespaces: the program file, a package and its signature, and a server whose
  // answer to the manifest request the test sets.
  void start(UpdaterLimits limits = {}) {
    // The network comes first: the server takes its certificate from it.
    net_ = std::make_unique<TestNetwork>(std::vector<std::string>{kHost});
    dir_ = TestNetwork::scratch() / "app";
    fs::create_directories(dir_);
    // A short text stands in for the program, with mode 0755, so that reading it after an install
    // shows whether it was replaced.
    write_text(program(), "the old program");
    fs::permissions(program(), static_cast<fs::perms>(0755));
    // The default package is signed before the server starts, so package_ and signature_ are ready
    // for offer().
    set_package(newer_package());
    // The handler calls through the two members, so a test can swap manifest_handler_ or
    // package_handler_ after start(). Any other target gets 404.
    server_ = std::make_unique<HttpsTestServer>(net_->server_cert(), [this](Exchange& x) {
      if (x.request.target == "/version/current") return manifest_handler_(x);
      if (x.request.target == "/packages/veltor-discord") return package_handler_(x);
      return x.send(http_response(404, ""));
    });
    // The plug-in gets one endpoint and the test public key, and is told which file to replace.
    app_ = std::make_unique<UpdaterTestApp>(
        Json{{"endpoints", {kEndpoint}},
             {"pubkey", public_key_setting(update_keys_dir() / "update-test.pub")}},
        std::move(limits), program());
  }

  fs::path program() const { return dir_ / "veltor-discord"; }

  // The next release of this program, with some bytes after its end to make it larger.
  static std::string newer_package() {
    // The 300000 padding bytes put the package above the 100000-byte bound in
    // APackageAboveTheBoundIsRefused. The successful installs show that the padded build still
    // passes the package check.
    return read_text(update_fixture("newer-build")) + std::string(300000, 'p');
  }
  // These request lines show whether a download was attempted at all.
  std::vector<std::string> package_requests() const {
    std::vector<std::string> found;
    for (const auto& r : server_->requests()) {
      if (r.target == "/packages/veltor-discord") found.push_back(r.request_line);
    }
    return found;
  }

  void set_package(std::string bytes) {
    package_ = std::move(bytes);
    // The bytes go to a file first because minisign_sign signs a file. The signature is renewed on
    // every change, so it always matches package_.
    write_text(dir_ / "package", package_);
    signature_ = minisign_sign(dir_ / "package", update_keys_dir() / "update-test.key", false);
  }

  void offer(const std::string& version, const std::string& signature) {
    // The version is passed through verbatim. Tests offer "v" + version and check that the "v" is
    // dropped from the check's answer.
    Json manifest = {{"version", version},
                     {"notes", "Исправления"},
                     {"pub_date", "2026-12-16T12:00:00Z"},
                     {"platforms", {{"linux-x86_64", {{"url", kPackageUrl}, {"signature", signature}}}}}};
    answer_with(http_response(200, manifest.dump(), {"Content-Type: application/json"}));
  }
  void answer_with(std::string response) {
    // The response is captured by value, so the handler keeps serving it whatever the caller does
    // afterwards.
    manifest_handler_ = [response](Exchange& x) { return x.send(response); };
  }

  // check, which must offer an update; its rid.
  Json check_offer() {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    auto answer = app_->call("updater", "check");
    EXPECT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value["available"], true) << answer.value;
    return answer.value["rid"];
  }

  std::unique_ptr<TestNetwork> net_;
  fs::path dir_;
  std::string package_;
  std::string signature_;
  // The default answer, 204, means no update is offered.
  std::function<bool(Exchange&)> manifest_handler_ = [](Exchange& x) {
    return x.send(http_response(204, ""));
  };
  // package_ is read at request time, so changing it or calling set_package() changes what is
  // served without restarting the server.
  std::function<bool(Exchange&)> package_handler_ = [this](Exchange& x) {
    return x.send(http_response(200, package_));
  };
  // Members are destroyed in reverse order: app_ first, then server_, and only then the handlers
  // it calls and net_, so the server never outlives what it uses.
  std::unique_ptr<HttpsTestServer> server_;
  std::unique_ptr<UpdaterTestApp> app_;
};

TEST_F(UpdaterPluginTest, NoUpdateWhenTheServiceAnswers204) {
  VELTOR_IN_TEST_NETWORK();
  start();
  auto answer = app_->call("updater", "check");
  ASSERT_TRUE(answer.ok) << answer.value;
  // The whole answer is compared, so a 204 must add no other key.
  EXPECT_EQ(answer.value, (Json{{"available", false}}));
  auto requests = server_->requests();
  // Exactly one request: with no update on offer, no package is fetched.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].request_line, "GET /version/current HTTP/1.1");
  EXPECT_NE(std::find(requests[0].headers.begin(), requests[0].headers.end(),
                      "Accept: application/json"),
            requests[0].headers.end());
}

TEST_F(UpdaterPluginTest, AnOfferedUpdateIsDescribedAndInstalledWithItsEventsInOrder) {
  VELTOR_IN_TEST_NETWORK();
  start();
  // Offered as "v" + kNewerVersion, yet answered below as kNewerVersion without the prefix.
  offer("v" + kNewerVersion, signature_);
  auto answer = app_->call("updater", "check");
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value["available"], true);
  EXPECT_EQ(answer.value["currentVersion"], program_identity().version);
  EXPECT_EQ(answer.value["version"], kNewerVersion);
  EXPECT_EQ(answer.value["date"], "2026-12-16T12:00:00Z");
  EXPECT_EQ(answer.value["body"], "Исправления");
  ASSERT_TRUE(answer.value["rid"].is_number_unsigned());

  // 41 is just a channel id. The events are later read back by that number.
  auto installed = app_->call("updater", "download_and_install",
                              {{"onEvent", channel_arg(41)}, {"rid", answer.value["rid"]}});
  ASSERT_TRUE(installed.ok) << installed.value;
  EXPECT_TRUE(installed.value.is_null());
  EXPECT_EQ(read_text(program()), package_);

  auto events = app_->channel_messages(41);
  // At least Started, one Progress and Finished. Started carries the full length, and the Progress
  // chunkLength values must add up to it, e.g. the padded 300000-plus bytes split over however
  // many reads arrive.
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
  // A flat manifest with url and signature at the top level and no platforms map is accepted too.
  // The missing notes and pub_date come back as empty strings, not as nulls.
  answer_with(http_response(
      200, Json{{"version", kNewerVersion}, {"url", kPackageUrl}, {"signature", signature_}}.dump()));
  auto answer = app_->call("updater", "check");
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value["date"], "");
  EXPECT_EQ(answer.value["body"], "");
}

TEST_F(UpdaterPluginTest, APackageThatDoesNotVerifyIsNeverWritten) {
  VELTOR_IN_TEST_NETWORK();
  start();
  // A second key pair. The same good bytes signed with it must fail as the wrong key, not as a bad
  // signature.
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
  // Flips the lowest bit of the middle byte: the size stays the same and only the signature check
  // can notice.
  tampered[tampered.size() / 2] ^= 0x01;
  const std::vector<Case> cases = {
      {"a tampered package", tampered, signature_, "signature does not verify"},
      {"a signature from another key", good_package, foreign, "signed with another key"},
      {"a garbage signature", good_package, "garbage", "not valid Base64"},
  };
  for (const auto& c : cases) {
    // package_ is set directly without re-signing, so each case's own signature is what gets
    // checked.
    package_ = c.package;
    offer(kNewerVersion, c.signature);
    auto rid = check_offer();
    auto answer = app_->call("updater", "download_and_install",
                             {{"onEvent", channel_arg(1)}, {"rid", rid}});
    ASSERT_FALSE(answer.ok) << c.name;
    // A substring match, since the message may carry more around the expected phrase.
    EXPECT_NE(answer.value.get<std::string>().find(c.error), std::string::npos)
        << c.name << ": " << answer.value;
    EXPECT_EQ(read_text(program()), "the old program") << c.name;
  }
}

// Correctly signed, but not the newer build of this program that the manifest offers: an old
// release replayed as a new one, files that are no program at all, another program's build.
TEST_F(UpdaterPluginTest, ASignedPackageThatIsNotTheOfferedBuildIsNeverWritten) {
  VELTOR_IN_TEST_NETWORK();
  start();
  struct Case {
    const char* name;
    std::string package;
    std::string offered;
    std::string error;
  };
  // Every package-check failure reaches the page behind this prefix, and the comparison below is
  // exact.
  const std::string fixtures_note = "the update is not installed: ";
  const std::vector<Case> cases = {
      {"an older build offered as newer", read_text(update_fixture("older-build")), kNewerVersion,
       "the package is version " + kOlderVersion + ", not the offered " + kNewerVersion},
      {"a build of the running version offered as newer", read_text(update_fixture("running-build")),
       kNewerVersion,
       "the package is version " + std::string(program_identity().version) + ", not the offered " +
           kNewerVersion},
      {"the newer build offered as a later one", newer_package(), "9.0.0",
       "the package is version " + kNewerVersion + ", not the offered 9.0.0"},
      {"an empty file", "", kNewerVersion, "the package is not an ELF file"},
      {"a Windows program", "MZ\x90" + std::string(4000, '\0'), kNewerVersion,
       "the package is not an ELF file"},
      {"another program's build", read_text(update_fixture("other-program")), kNewerVersion,
       "the package is a build of com.example.other, not of com.veltor.discord"},
      {"a program without a note", read_text(update_fixture("no-note")), kNewerVersion,
       "the package carries no program note"},
  };
  for (const auto& c : cases) {
    // set_package() re-signs each case, so every signature is valid and only the package check can
    // refuse it.
    set_package(c.package);
    offer(c.offered, signature_);
    auto rid = check_offer();
    auto answer = app_->call("updater", "download_and_install",
                             {{"onEvent", channel_arg(5)}, {"rid", rid}});
    ASSERT_FALSE(answer.ok) << c.name;
    EXPECT_EQ(answer.value, fixtures_note + c.error) << c.name;
    EXPECT_EQ(read_text(program()), "the old program") << c.name;
    // rfind(prefix, 0) == 0 is a starts-with test: no temporary ".veltor-discord." file may be
    // left behind by a refused install.
    for (const auto& entry : fs::directory_iterator(dir_)) {
      EXPECT_NE(entry.path().filename().string().rfind(".veltor-discord.", 0), 0u) << c.name;
    }
  }
}

// A folder that takes no new file fails before the package is asked for, with the install's
// own error.
TEST_F(UpdaterPluginTest, AReadOnlyFolderFailsBeforeTheDownload) {
  VELTOR_IN_TEST_NETWORK();
  start();
  offer(kNewerVersion, signature_);
  auto rid = check_offer();
  // The bytes are copied out before the folder becomes read-only.
  const std::vector<std::uint8_t> package = bytes_of(package_);
  // A bind mount of the folder onto itself and then a read-only remount of that bind: Linux
  // ignores MS_RDONLY on the first bind, so it takes two steps.
  ASSERT_EQ(::mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr), 0);
  ASSERT_EQ(::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  // install_update is called directly to learn the exact error this folder gives, and the plug-in
  // must return that same message.
  const auto install_error = install_update(program(), package);
  ASSERT_FALSE(install_error.ok());
  auto answer = app_->call("updater", "download_and_install",
                           {{"onEvent", channel_arg(6)}, {"rid", rid}});
  ASSERT_FALSE(answer.ok);
  const std::string error = answer.value;
  EXPECT_NE(error.find("Read-only file system"), std::string::npos) << error;
  EXPECT_EQ(error, install_error.error().message);
  // No package request and no channel event: the folder is tested before anything is downloaded.
  EXPECT_EQ(package_requests(), std::vector<std::string>{});
  EXPECT_EQ(app_->channel_messages(6), std::vector<Json>{}) << "no download began";
  // Unmounting makes the folder writable again for the rest of the test's cleanup.
  ASSERT_EQ(::umount(dir_.c_str()), 0);
}

// What installs that a kill interrupted left beside the program goes at the first check; what
// only looks like it stays.
TEST_F(UpdaterPluginTest, TheFirstCheckRemovesTheTemporariesOfInterruptedInstalls) {
  VELTOR_IN_TEST_NETWORK();
  start();
  // Both of these match the temporary pattern, six letters or digits after ".veltor-discord.", and
  // are removed even when empty.
  write_text(dir_ / ".veltor-discord.Ab12Cd", "half a package");
  write_text(dir_ / ".veltor-discord.zzzzzz", "");
  // Each kept name misses the pattern: a 5-character suffix, a 7-character one, a hyphen in the
  // suffix, or another prefix.
  const std::vector<std::string> kept = {".veltor-discord.abc12", ".veltor-discord.abc1234",
                                         ".veltor-discord.ab-12c", ".store.bin.Ab12Cd"};
  for (const auto& name : kept) write_text(dir_ / name, "not ours");
  // Only regular files are removed: a folder or a symlink with a matching name stays.
  fs::create_directory(dir_ / ".veltor-discord.Folder");
  fs::create_symlink(dir_ / "package", dir_ / ".veltor-discord.Linked");
  ASSERT_TRUE(app_->call("updater", "check").ok);
  EXPECT_FALSE(fs::exists(dir_ / ".veltor-discord.Ab12Cd"));
  EXPECT_FALSE(fs::exists(dir_ / ".veltor-discord.zzzzzz"));
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  EXPECT_TRUE(fs::is_directory(dir_ / ".veltor-discord.Folder"));
  EXPECT_TRUE(fs::is_symlink(dir_ / ".veltor-discord.Linked"));
  // The sweep never touches the program itself.
  EXPECT_EQ(read_text(program()), "the old program");
}

// A package that trickles below a kilobyte in the stall time, and one that flows fast enough
// never to stall but would take for ever: each ends on its bound, and nothing is written.
TEST_F(UpdaterPluginTest, ATricklingOrEndlessDownloadEndsOnItsBounds) {
  VELTOR_IN_TEST_NETWORK();
  UpdaterLimits limits;
  // A trickle of 10 bytes every 100 ms is 100 B/s, so 300 bytes arrive in 3 s, below the 1024 the
  // stall bound asks for. 4096 bytes every 100 ms never stalls, yet 100000000 bytes would take
  // about 2440 s, so the 6 s combined bound ends it long before the 60 s total.
  limits.download.stall = 3s;
  limits.download.total = 60s;
  limits.check_and_download = 6s;
  start(limits);
  struct Case {
    const char* name;
    std::size_t piece;  // sent every 100 ms
    std::string error;
  };
  const std::vector<Case> cases = {
      // 100 bytes a second: below 1024 in 3 s, far above libcurl's one byte a second.
      {"a trickle", 10, "cannot download the update: the transfer stalled: fewer than "
                               "1024 bytes arrived in 3 s"},
      {"an endless flow", 4096,
       "cannot download the update: the check and the download took longer than 6 s"},
  };
  // Set once: a handler of an earlier case may still be sending when the next begins.
  std::atomic<std::size_t> piece{0};
  // piece is captured by reference and read on each request. The handler announces 100000000 bytes
  // and keeps sending until a send or a pause fails.
  package_handler_ = [&piece](Exchange& x) {
    const std::string bytes(piece.load(), 'x');
    if (!x.send("HTTP/1.1 200 X\r\nContent-Length: 100000000\r\n\r\n")) return false;
    while (x.send(bytes) && x.pause(100ms)) {
    }
    return false;
  };
  for (const auto& c : cases) {
    piece = c.piece;
    offer(kNewerVersion, signature_);
    const auto begun = std::chrono::steady_clock::now();
    auto rid = check_offer();
    auto answer = app_->call("updater", "download_and_install",
                             {{"onEvent", channel_arg(7)}, {"rid", rid}});
    const auto took = std::chrono::steady_clock::now() - begun;
    ASSERT_FALSE(answer.ok) << c.name;
    EXPECT_EQ(answer.value, c.error) << c.name;
    // 50 s is under the 60 s total, so passing shows that the stall or the combined bound ended
    // the download.
    EXPECT_LT(took, 50s) << c.name << ": a bound did not end it";
    EXPECT_EQ(read_text(program()), "the old program") << c.name;
  }
}

TEST_F(UpdaterPluginTest, APackageAboveTheBoundIsRefused) {
  VELTOR_IN_TEST_NETWORK();
  UpdaterLimits limits;
  // Smaller than the padded package, so both forms of the answer overrun it.
  limits.download.max_bytes = 100000;
  start(limits);
  offer(kNewerVersion, signature_);
  // Announced too large, and sent without a length (chunked) beyond the bound.
  for (bool announced : {true, false}) {
    server_.reset();
    // announced is captured by value, so each server is fixed to one of the two forms.
    server_ = std::make_unique<HttpsTestServer>(net_->server_cert(), [&, announced](Exchange& x) {
      if (x.request.target == "/version/current") return manifest_handler_(x);
      if (announced) return x.send(http_response(200, package_));
      std::string head = "HTTP/1.1 200 X\r\nTransfer-Encoding: chunked\r\n\r\n";
      if (!x.send(head)) return false;
      // Chunked framing: the size in hex, then the data, in 16384-byte pieces, e.g. a size line of
      // "4000\r\n".
      for (std::size_t at = 0; at < package_.size(); at += 16384) {
        const auto piece = package_.substr(at, 16384);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        if (!x.send(size + piece + "\r\n")) return false;
      }
      // The terminating chunk is sent, and then false is returned whether or not the send
      // succeeded.
      return x.send("0\r\n\r\n") && false;
    });
    auto rid = check_offer();
    auto answer = app_->call("updater", "download_and_install",
                             {{"onEvent", channel_arg(2)}, {"rid", rid}});
    ASSERT_FALSE(answer.ok) << announced;
    // Both forms, with a length and without one, are refused with the same bound in the message.
    EXPECT_NE(answer.value.get<std::string>().find("larger than 100000 bytes"), std::string::npos)
        << answer.value;
    EXPECT_EQ(read_text(program()), "the old program");
  }
}

TEST_F(UpdaterPluginTest, DownloadKeepsTheVerifiedPackageForInstall) {
  VELTOR_IN_TEST_NETWORK();
  start();
  offer(kNewerVersion, signature_);
  auto rid = check_offer();
  // Installing before a download fails with this message and leaves the rid usable.
  auto early = app_->call("updater", "install", {{"rid", rid}});
  EXPECT_FALSE(early.ok);
  EXPECT_EQ(early.value, "the update has not been downloaded");
  auto downloaded = app_->call("updater", "download", {{"onEvent", channel_arg(3)}, {"rid", rid}});
  ASSERT_TRUE(downloaded.ok) << downloaded.value;
  // download alone only keeps the verified package. The install that follows writes it.
  EXPECT_EQ(read_text(program()), "the old program") << "download alone installs nothing";
  auto installed = app_->call("updater", "install", {{"rid", rid}});
  ASSERT_TRUE(installed.ok) << installed.value;
  EXPECT_EQ(read_text(program()), package_);
}

TEST_F(UpdaterPluginTest, ARidThatNamesNoPendingUpdateIsAnError) {
  VELTOR_IN_TEST_NETWORK();
  start();
  offer(kNewerVersion, signature_);
  auto rid = check_offer();
  // Another plug-in's resource is not an update.
  const auto foreign = app_->app().resources().add("store", std::make_shared<int>(5));
  const std::string not_an_id =
      "invalid args `rid` for command `download_and_install`: expected a resource id, got ";
  // Numbers that are not pending updates reach the lookup. A string, a negative number and a
  // nested array are refused as arguments, by their JSON type name, before any lookup.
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
  // Closing the rid through the resources module ends the pending update, so install reports it as
  // unknown.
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
  // 404 and 500 share one message. The 1100000-byte body is above the 1048576-byte bound. For the
  // http redirect only the prefix is fixed, since the rest comes from the transfer.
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
    // Compares only the first c.error.size() characters of the answer.
    EXPECT_EQ(answer.value.get<std::string>().substr(0, c.error.size()), c.error)
        << c.name << ": " << answer.value;
  }
  // A server whose certificate no trusted authority issued.
  server_.reset();
  // The same host name, served with a certificate the client does not trust.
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
  // With these bounds the one byte a second trickle is ended by the stall or the total, well
  // within the 40 s checked below.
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
  // A bare listener on loopback port 443. The kernel completes the TCP handshake with no accept(),
  // so the TLS handshake never gets an answer.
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
