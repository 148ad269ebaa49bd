#pragma once
// The command bridge's native half: the per-run key, the permission check, routing of page
// calls to modules or to the application's command handler, and native-to-page delivery.
#include <memory>
#include <string>
#include <string_view>

#include "framework/engine.hpp"
#include "base/json.hpp"

namespace veltor::framework {

class App;
class ChannelStash;

class Bridge {
 public:
  explicit Bridge(App& app);
  ~Bridge();

  const std::string& key() const { return key_; }
  // The document-start script that hands the page our internals (the key stays inside it).
  std::string init_script() const;
  // One message of the page; main thread.
  void on_page_message(PageMessage message, std::unique_ptr<ReplySink> sink);
  // An event for the page's listeners; any thread.
  void emit_event(std::string_view event, const Json& payload);
  // Channel messages waiting for the page to fetch them.
  ChannelStash& channel_stash() { return *stash_; }

 private:
  App& app_;
  std::string key_;
  std::unique_ptr<ChannelStash> stash_;
};

}  // namespace veltor::framework
