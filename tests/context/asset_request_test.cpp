// Request mapping: from a requested address to the answered file, its type and headers.
#include <gtest/gtest.h>

#include "context/asset_request.hpp"
#include "context/content_type.hpp"
#include "context/text_decoding.hpp"
#include "text/utf8.hpp"
#include "fixture_table.hpp"

namespace veltor::testing {
namespace {

// Passed as the window's origin; answers are expected to echo it in Access-Control-Allow-Origin.
constexpr std::string_view kOrigin = "app://localhost";

// Returns the first header whose name matches exactly, case included. "<absent>" makes a missing
// header fail with a readable value.
std::string header(const framework::AssetResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers)
    if (key == name) return value;
  return "<absent>";
}

TEST(AssetRequest, RequestPath) {
  struct Case {
    std::string_view address, path;
  };
  // Per the rows, the scheme and host are cut (any host), and a bare path is taken as is. The path
  // ends at the first "?" or "#", one leading and one trailing "/" go, and an empty path becomes
  // "index.html". Percent-decoding comes after that, so "%2Fx" gives "/x", malformed escapes stay
  // and invalid UTF-8 is repaired.
  const Case cases[] = {
      {"app://localhost/", "index.html"},
      {"app://localhost", "index.html"},
      {"app://localhost/?x=1", "index.html"},
      {"app://localhost/fucker", "fucker"},
      {"app://localhost/fucker/", "fucker"},
      {"app://localhost/fucker//", "fucker/"},  // only one "/" goes
      {"app://localhost/fucker?x#y", "fucker"},
      {"app://localhost/fucker#y?x", "fucker"},
      {"app://localhost/fucker/?a=/b/", "fucker"},
      {"app://localhost/a%20b.js", "a b.js"},
      {"app://localhost/%2Fx", "/x"},
      {"app://localhost/%zz%4", "%zz%4"},                // malformed escapes stay
      {"app://localhost/%C3%A9.css", "\xC3\xA9.css"},    // UTF-8 kept
      {"app://localhost/%FF.css", "\xEF\xBF\xBD.css"},  // invalid UTF-8 replaced
      {"app://localhost/gif\\wait1.gif", "gif\\wait1.gif"},
      {"/fucker?x", "fucker"},  // a bare path is taken as it is
      {"app://otherhost/x.js", "x.js"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(context::request_path(c.address, kOrigin), c.path) << c.address;
}

TEST(AssetRequest, AssetKey) {
  struct Case {
    std::string_view path, key;
  };
  // Backslashes become "/", runs of separators collapse, a trailing "/" is dropped and one "/"
  // leads. "" becomes "/", and a name starting with a dot is kept.
  const Case cases[] = {
      {"index.html", "/index.html"},   {"gif/wait1.gif", "/gif/wait1.gif"},
      {"gif\\wait1.gif", "/gif/wait1.gif"}, {"a//b\\\\c", "/a/b/c"},
      {"/x/", "/x"},                   {"fucker/.html", "/fucker/.html"},
      {"", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(context::asset_key(c.path), c.key) << c.path;
}

TEST(AssetRequest, Utf8Lossy) {
  struct Case {
    std::string_view in, out;
  };
  // Invalid bytes become U+FFFD, counted per maximal invalid subpart as the rows show. The
  // overlong pair gives two, a truncated sequence one, an encoded surrogate three, and the byte
  // after a cut sequence is kept.
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xF0\x9F\x94\x92", "\xF0\x9F\x94\x92"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong: two bad bytes
      {"\xE2\x82", "\xEF\xBF\xBD"},                      // truncated: one subpart
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF0\x9F\x94" "A", "\xEF\xBF\xBD" "A"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::repair_utf8(c.in), c.out);
}

// The committed fixture site with the artwork, packed as the build without node packs it.
class FixtureSite : public ::testing::Test {
 protected:
  // The fixture is packed once for the whole suite; release() moves it into a raw static that
  // TearDownTestSuite deletes.
  static void SetUpTestSuite() { site_ = pack_files(fixture_files()).release(); }
  static void TearDownTestSuite() { delete site_; }

  framework::AssetResponse get(std::string_view address) {
    return context::answer_asset_request(site_->table(), address, kOrigin);
  }
  std::vector<std::uint8_t> file(std::string_view key) {
    // A missing key gives empty bytes.
    return site_->table().read(key).value_or(std::vector<std::uint8_t>{});
  }
  static TestTable* site_;
};
TestTable* FixtureSite::site_ = nullptr;

TEST_F(FixtureSite, MapsAddressesToFilesAndTypes) {
  struct Case {
    std::string_view address, key, type;
  };
  // Extensionless addresses resolve to a page document or "/200.html". Unknown addresses, even one
  // ending in ".js", get "/index.html" as text/html because sniffing its body wins. Escaped
  // letters, an escaped "/", a backslash and doubled slashes all still reach "/gif/wait1.gif".
  const Case cases[] = {
      {"app://localhost/", "/index.html", "text/html"},
      {"app://localhost", "/index.html", "text/html"},
      {"app://localhost/index.html", "/index.html", "text/html"},
      {"app://localhost/fucker", "/fucker/index.html", "text/html"},
      {"app://localhost/fucker/", "/fucker/index.html", "text/html"},
      {"app://localhost/fucker?reload=1#top", "/fucker/index.html", "text/html"},
      {"app://localhost/fucker/index.html", "/fucker/index.html", "text/html"},
      {"app://localhost/200", "/200.html", "text/html"},
      {"app://localhost/no-such-page", "/index.html", "text/html"},
      {"app://localhost/no/such/script.js", "/index.html", "text/html"},  // the document sniffs
      {"app://localhost/gif/wait1.gif", "/gif/wait1.gif", "image/gif"},
      {"app://localhost/gif/wait1.gif?v=2#f", "/gif/wait1.gif", "image/gif"},
      {"app://localhost/gif%2Fwait1.gif", "/gif/wait1.gif", "image/gif"},
      {"app://localhost/gif\\wait1.gif", "/gif/wait1.gif", "image/gif"},
      {"app://localhost//gif//wait1.gif", "/gif/wait1.gif", "image/gif"},
      {"app://localhost/%67if/wait%31.gif", "/gif/wait1.gif", "image/gif"},
      {"app://localhost/robots.txt", "/robots.txt", "text/plain"},
      {"app://localhost/assets/builds/latest.json", "/assets/builds/latest.json",
       "application/json"},
      {"app://localhost/assets/builds/meta/fixture.json", "/assets/builds/meta/fixture.json",
       "application/json"},
      {"app://localhost/assets/font.woff2", "/assets/font.woff2", "application/font-woff"},
      {"app://localhost/assets/entry.js", "/assets/entry.js", "text/javascript"},
      {"app://localhost/assets/entry.css", "/assets/entry.css", "text/css"},
      {"app://localhost/Logo.png", "/Logo.png", "image/png"},
      {"app://localhost/128x128.png", "/128x128.png", "image/png"},
      {"app://localhost/favicon.ico", "/favicon.ico", "image/vnd.microsoft.icon"},
      {"app://localhost/mark.svg", "/mark.svg", "image/svg+xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const auto response = get(c.address);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(header(response, "Content-Type"), c.type);
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), kOrigin);
    // Only the two headers checked above are sent.
    EXPECT_EQ(response.headers.size(), 2u);  // no content-security policy
    EXPECT_EQ(response.body, file(c.key));
  }
}

TEST_F(FixtureSite, ThePageDocumentsDifferButTheErrorPagesAreOneFile) {
  // The root and the page address serve different documents, while both error pages decode to
  // identical bytes.
  EXPECT_NE(get("app://localhost/").body, get("app://localhost/fucker").body);
  EXPECT_EQ(get("app://localhost/200.html").body, get("app://localhost/404.html").body);
  EXPECT_EQ(get("app://localhost/").body, file("/index.html"));
  EXPECT_FALSE(file("/index.html").empty());
}

TEST_F(FixtureSite, AnswersWithTheWindowsOwnOrigin) {
  // The allowed origin is the origin argument, not a fixed value. make_asset_handler binds the
  // table into a callable taking address and origin, and an http address with a port maps its path
  // the same way.
  const auto response =
      context::answer_asset_request(site_->table(), "app://localhost/", "app://localhost");
  EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "app://localhost");
  const auto handler = context::make_asset_handler(site_->table());
  const auto other = handler("http://127.0.0.1:8080/fucker", "http://127.0.0.1:8080");
  EXPECT_EQ(header(other, "Access-Control-Allow-Origin"), "http://127.0.0.1:8080");
  EXPECT_EQ(other.body, file("/fucker/index.html"));
}

TEST(AssetRequest, TriesTheFourKeysInOrder) {
  auto site = pack_files({{"/a", bytes_of("a")},
                          {"/a.html", bytes_of("a.html")},
                          {"/a/index.html", bytes_of("a/index")},
                          {"/b.html", bytes_of("b.html")},
                          {"/b/index.html", bytes_of("b/index")},
                          {"/c/index.html", bytes_of("c/index")},
                          {"/index.html", bytes_of("root")}});
  ASSERT_TRUE(site);
  struct Case {
    std::string_view address, body;
  };
  // Keys are tried in this order: the exact path, path + ".html", path + "/index.html", then
  // "/index.html". "/a" exists, so it answers "a"; "/b" is missing, so "b.html"; only
  // "/c/index.html" exists for c; nothing matches "d", so the root answers.
  const Case cases[] = {{"app://localhost/a", "a"},          {"app://localhost/b", "b.html"},
                        {"app://localhost/c", "c/index"},    {"app://localhost/c/", "c/index"},
                        {"app://localhost/d", "root"},       {"app://localhost/", "root"},
                        {"app://localhost/a.html", "a.html"}};
  for (const auto& c : cases)
    EXPECT_EQ(text_of(context::answer_asset_request(site->table(), c.address, kOrigin).body),
              c.body)
        << c.address;
}

TEST(AssetRequest, ADamagedBodyFallsThroughToTheNextKey) {
  auto site = pack_files({{"/a.html", bytes_of("<html>a")}, {"/index.html", bytes_of("<html>root")}});
  ASSERT_TRUE(site);
  // Same table with the body of "/a.html" damaged.
  std::vector<context::AssetEntry> entries(site->table().entries.begin(),
                                           site->table().entries.end());
  const std::vector<std::uint8_t> garbage = bytes_of("garbage");
  for (auto& entry : entries)
    if (entry.key == "/a.html") entry.body = garbage;
  // The same displacements and hash key keep every slot where it was, so only the damaged body
  // differs. Its failed decompression moves the lookup past the absent "/a/index.html" to
  // "/index.html".
  const context::AssetTable damaged{entries, site->table().displacements, site->table().hash_key};
  EXPECT_EQ(text_of(context::answer_asset_request(damaged, "app://localhost/a", kOrigin).body),
            "<html>root");
}

TEST(AssetRequest, WithoutTheIndexDocumentAnswers500) {
  auto site = pack_files({{"/app.js", bytes_of("1")}});
  ASSERT_TRUE(site);
  struct Case {
    std::string_view address, body;
  };
  // With no "/index.html", the last fallback fails too. The answer is status 500, text/plain,
  // "asset not found: " plus the decoded request path with query and trailing "/" removed.
  const Case cases[] = {{"app://localhost/fucker/", "asset not found: fucker"},
                        {"app://localhost/", "asset not found: index.html"},
                        {"app://localhost/x%20y?q", "asset not found: x y"}};
  for (const auto& c : cases) {
    const auto response = context::answer_asset_request(site->table(), c.address, kOrigin);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(header(response, "Content-Type"), "text/plain");
    EXPECT_EQ(text_of(response.body), c.body);
  }
  // A file that does exist still answers 200.
  EXPECT_EQ(context::answer_asset_request(site->table(), "app://localhost/app.js", kOrigin).status,
            200);
}

TEST(AssetRequest, DocumentsGoOutAsUtf8TextOtherFilesUnchanged) {
  const std::string bad = "<html>\xFF</html>";
  auto site = pack_files({{"/index.html", bytes_of(bad)}, {"/data.bin", bytes_of("\xFF\xFE")}});
  ASSERT_TRUE(site);
  // The HTML document's stray byte becomes U+FFFD, while the .bin file goes out byte for byte.
  EXPECT_EQ(text_of(context::answer_asset_request(site->table(), "app://localhost/", kOrigin).body),
            "<html>\xEF\xBF\xBD</html>");
  EXPECT_EQ(text_of(context::answer_asset_request(site->table(), "app://localhost/data.bin",
                                                  kOrigin).body),
            "\xFF\xFE");
}

TEST(ContentType, ByExtension) {
  struct Case {
    std::string_view path, type;
  };
  // Per the rows, the extension is the text after the last dot, matched case-sensitively, and a
  // path with no dot is its own extension, so "js" is JavaScript. An unknown or empty extension
  // gives text/html; this includes "v2/file" from "dir.v2/file" and ".gif", which is not in the
  // extension list.
  const Case cases[] = {
      {"a.js", "text/javascript"},       {"a.mjs", "text/javascript"},
      {"a.css", "text/css"},             {"a.less", "text/css"},
      {"a.sass", "text/css"},            {"a.styl", "text/css"},
      {"a.csv", "text/csv"},             {"a.html", "text/html"},
      {"a.ico", "image/vnd.microsoft.icon"}, {"a.json", "application/json"},
      {"a.jsonld", "application/ld+json"}, {"a.mp4", "video/mp4"},
      {"a.bin", "application/octet-stream"}, {"a.rtf", "application/rtf"},
      {"a.svg", "image/svg+xml"},        {"a.txt", "text/plain"},
      {"a.gif", "text/html"},            {"a.JS", "text/html"},  // compared exactly
      {"fucker", "text/html"},           {"js", "text/javascript"},  // no dot: the whole path
      {"a.", "text/html"},               {"dir.v2/file", "text/html"},
      {"x.tar.json", "application/json"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(context::content_type_for_extension(c.path), c.type) << c.path;
}

TEST(ContentType, SniffingComesFirstExceptForSvg) {
  struct Case {
    std::string_view path, body, type;
  };
  // Body signatures decide before the extension. HTML is detected from its opening tag in any
  // case, after an optional BOM and whitespace, but "<header>" is not such a tag. A body with no
  // signature, or an empty one, falls back to the extension, and ".svg" keeps image/svg+xml
  // whatever the body holds.
  const Case cases[] = {
      {"a.txt", "\x89PNG\r\n\x1a\n....", "image/png"},
      {"a.js", "GIF89a....", "image/gif"},
      {"a.json", "GIF87a....", "image/gif"},
      {"a", std::string_view("\x00\x00\x01\x00\x01\x00", 6), "image/vnd.microsoft.icon"},
      {"a.css", "wOF2....", "application/font-woff"},
      {"a.css", "wOFF....", "application/font-woff"},
      {"a.js", "\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"a.txt", "<!DOCTYPE html><html>", "text/html"},
      {"a.txt", "\xEF\xBB\xBF\n  <html lang=en>", "text/html"},
      {"a.txt", "<HEAD>", "text/html"},
      {"a.txt", "<header>", "text/plain"},  // not an HTML document start
      {"a.js", "console.log(1)", "text/javascript"},
      {"a.txt", "\r\n", "text/plain"},
      {"a.json", "{}", "application/json"},
      {"a.svg", "<html>", "image/svg+xml"},
      {"a.svg", "\x89PNG\r\n\x1a\n", "image/svg+xml"},
      {"a.js", "", "text/javascript"},
  };
  for (const auto& c : cases) {
    // The ICO row's view carries an explicit length of 6 so its leading zero bytes are part of the
    // body.
    const auto body = bytes_of(c.body);
    EXPECT_EQ(context::content_type_of(c.path, body), c.type) << c.path << " " << c.body;
  }
}

}  // namespace
}  // namespace veltor::testing
