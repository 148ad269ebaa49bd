// The command bridge's native half.
//
// Wire format (handler "veltor" of WebKit's script messages with reply):
//   page -> native, one object per call:
//     {"key": "<per-run key>", "cmd": "<command name>", "payload": <JSON arguments>}
//     or, for raw bytes, {"key": ..., "cmd": ..., "bytes": [<0..255>, ...]}
//   native -> page, the reply value of that message:
//     {"ok": true, "value": <JSON answer>}  or  {"ok": false, "error": <error value>}
//   The page's promise settles with `value`, or fails with `error` itself (a string for every
//   error the native side makes). A message without the right key gets no reply at all.
//   Arguments nest at most kJsonMaxDepth levels (the message object around them is one more):
//   the page refuses deeper ones before sending, and the native side answers them with an error.
//   Native -> page without a call: scripts calling window.__VELTOR_INTERNALS__
//   (channelMessage(id, index, message) / channelFetch(id, index)), see channel.cpp.
#include "framework/bridge.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "base/json_parse.hpp"
#include "framework/acl.hpp"
#include "framework/app.hpp"
#include "framework/channel.hpp"
#include "framework/lone_surrogates.hpp"
#include "framework/modules/event_module.hpp"
#include "platform/random_source.hpp"

namespace veltor::framework {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

std::string random_key() {
  unsigned char bytes[32];
  if (!platform::fill_random(bytes, sizeof bytes)) {
    // Without a secret key any frame could command us: refuse to run at all.
    std::fputs("cannot read the system's random source\n", stderr);
    std::abort();
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += hex[b >> 4];
    key += hex[b & 15];
  }
  return key;
}

// Same time for every key of the same length, so the key cannot be guessed byte by byte.
bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The engine's sink, called and destroyed on the main thread only, whichever thread answers.
class MainThreadSink {
 public:
  MainThreadSink(Engine& engine, std::unique_ptr<ReplySink> sink)
      : engine_(engine), sink_(std::move(sink)) {}
  ~MainThreadSink() {
    if (!sink_ || engine_.on_main_thread()) return;
    // Moved into the posted work, so that its last owner is on the main thread.
    engine_.post([unanswered = std::shared_ptr<ReplySink>(std::move(sink_))] {});
  }
  // Main thread.
  void answer(const std::string& json) {
    if (!sink_) return;
    sink_->ok(json);
    sink_.reset();
  }

 private:
  Engine& engine_;
  std::unique_ptr<ReplySink> sink_;
};

std::shared_ptr<Reply> make_reply(Engine& engine, std::unique_ptr<ReplySink> sink) {
  auto holder = std::make_shared<MainThreadSink>(engine, std::move(sink));
  Engine* eng = &engine;
  return std::make_shared<Reply>([eng, holder](bool ok, Json value) {
    Json envelope = ok ? Json{{"ok", true}, {"value", std::move(value)}}
                       : Json{{"ok", false}, {"error", std::move(value)}};
    std::string text = envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
    eng->post([holder, text = std::move(text)] { holder->answer(text); });
  });
}

// The page's own check gives the same text before it sends anything.
std::string too_deep_error(const std::string& cmd) {
  return "the arguments of " + cmd + " are nested deeper than " + std::to_string(kJsonMaxDepth) +
         " levels";
}

struct Call {
  std::string cmd;
  std::variant<Json, Bytes> body;
};

enum class Parsed { Call, Drop, Malformed, TooDeep };

// Reads one message. Drop: not ours (no such key); Malformed: our key, but no readable call;
// TooDeep: our key and a command, with arguments nested deeper than the bound.
Parsed parse_call(const std::string& text, const std::string& key, Call& call) {
  // The arguments may nest as deep as the bound allows; the message object is one more level.
  JsonReading reading = read_json(replace_lone_surrogates(text), /*envelope_levels=*/1);
  Json& message = reading.value;
  if (!message.is_object()) return Parsed::Drop;
  auto k = message.find("key");
  if (k == message.end() || !k->is_string() || !same_key(k->get_ref<const std::string&>(), key)) {
    return Parsed::Drop;
  }
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return Parsed::Malformed;
  call.cmd = cmd->get<std::string>();
  if (reading.state == JsonReading::State::TooDeep) return Parsed::TooDeep;
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    if (!bytes->is_array()) return Parsed::Malformed;
    Bytes data;
    data.reserve(bytes->size());
    for (const auto& b : *bytes) {
      if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) return Parsed::Malformed;
      data.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
    }
    call.body = std::move(data);
  } else if (auto payload = message.find("payload"); payload != message.end()) {
    call.body = std::move(*payload);
  } else {
    call.body = Json::object();
  }
  return Parsed::Call;
}

}  // namespace

Bridge::Bridge(App& app)
    : app_(app), key_(random_key()), stash_(std::make_unique<ChannelStash>()) {}

Bridge::~Bridge() = default;

// Runs first in every page of ours. The key stays inside the closure; the page's own modules
// reach the native side only through the frozen, hidden internals object.
std::string Bridge::init_script() const {
  static constexpr std::string_view kBefore = R"js((() => {
  if (Object.prototype.hasOwnProperty.call(window, '__VELTOR_INTERNALS__')) return;
  const key = ')js";
  static constexpr std::string_view kAfterKey = R"js(';
  const maxDepth = )js";
  static constexpr std::string_view kAfter = R"js(;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.veltor;
  const channels = new Map();
  // Ids start at a random point so that a reloaded page never takes over the ids of the
  // channels that the native side still holds for its previous document.
  const random = new Uint32Array(1);
  window.crypto.getRandomValues(random);
  let nextChannelId = random[0] * 1024 + 1;

  // JSON.stringify and WebKit's message passing recurse once per level, and a value nested
  // some ten thousand levels deep ends the web process or is never delivered: the levels are
  // counted first, on a stack of our own, as JSON.stringify would write them (after toJSON).
  function nestedTooDeep(args) {
    const path = [];  // the containers being walked, outermost first
    const onPath = new Set();
    // Enters `member`, named `name` in its holder: true when it is a level beyond the bound.
    function enter(member, name) {
      let value = member;
      if ((typeof value === 'object' || typeof value === 'bigint') && value !== null &&
          typeof value.toJSON === 'function') {
        value = value.toJSON(name);
      }
      if (typeof value !== 'object' || value === null || value instanceof Number ||
          value instanceof String || value instanceof Boolean) {
        return false;
      }
      if (onPath.has(value)) return false;  // a cycle, which JSON.stringify refuses
      if (path.length === maxDepth) return true;
      const names = Array.isArray(value) ? null : Object.keys(value);
      path.push({ value, names, count: names ? names.length : value.length, next: 0 });
      onPath.add(value);
      return false;
    }
    if (enter(args, '')) return true;
    while (path.length > 0) {
      const top = path[path.length - 1];
      if (top.next === top.count) {
        path.pop();
        onPath.delete(top.value);
        continue;
      }
      const name = top.names ? top.names[top.next] : String(top.next);
      top.next += 1;
      if (enter(top.value[name], name)) return true;
    }
    return false;
  }

  function invoke(cmd, args) {
    let message;
    try {
      message = { key, cmd };
      if (args instanceof ArrayBuffer) {
        message.bytes = Array.from(new Uint8Array(args));
      } else if (ArrayBuffer.isView(args)) {
        message.bytes = Array.from(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
      } else if (nestedTooDeep(args)) {
        return Promise.reject(`the arguments of ${cmd} are nested deeper than ${maxDepth} levels`);
      } else {
        // Plain JSON data only: channels turn into their ids here.
        message.payload = args === undefined ? {} : JSON.parse(JSON.stringify(args));
      }
    } catch (e) {
      return Promise.reject(String(e));
    }
    if (!handler) return Promise.reject('the native bridge is not available');
    return handler.postMessage(message).then((answer) => {
      if (answer && answer.ok === true) return answer.value;
      throw answer ? answer.error : 'no answer';
    });
  }

  const SKIPPED = Symbol('skipped');
  function deliver(id, index, message) {
    const channel = channels.get(id);
    if (!channel || index < channel.next || channel.pending.has(index)) return;
    channel.pending.set(index, message);
    while (channel.pending.has(channel.next)) {
      const next = channel.pending.get(channel.next);
      channel.pending.delete(channel.next);
      channel.next += 1;
      if (next === SKIPPED) continue;
      try {
        channel.onmessage(next);
      } catch (e) {
        console.error(e);
      }
    }
  }

  const internals = {
    invoke,
    registerChannel(onmessage) {
      const id = nextChannelId;
      nextChannelId += 1;
      channels.set(id, { onmessage, next: 0, pending: new Map() });
      return id;
    },
    unregisterChannel(id) {
      channels.delete(id);
    },
    channelMessage(id, index, message) {
      deliver(id, index, message);
    },
    channelFetch(id, index) {
      // Fetched even for a channel the page dropped, so the native side lets go of it.
      invoke(')js";
  static constexpr std::string_view kEnd = R"js(', { id, index }).then(
        (message) => deliver(id, index, message),
        () => deliver(id, index, SKIPPED));
    },
  };
  Object.defineProperty(window, '__VELTOR_INTERNALS__', {
    value: Object.freeze(internals),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)js";
  std::string script;
  script.append(kBefore).append(key_).append(kAfterKey).append(std::to_string(kJsonMaxDepth));
  script.append(kAfter).append(kChannelFetchCommand).append(kEnd);
  return script;
}

void Bridge::on_page_message(PageMessage message, std::unique_ptr<ReplySink> sink) {
  Call call;
  Parsed parsed = parse_call(message.body, key_, call);
  if (parsed == Parsed::Drop) return;  // the sink goes unanswered: the caller learns nothing
  auto reply = make_reply(app_.engine(), std::move(sink));
  if (parsed == Parsed::Malformed) return reply->reject("malformed IPC message");
  if (parsed == Parsed::TooDeep) return reply->reject(too_deep_error(call.cmd));

  const std::string& cmd = call.cmd;
  try {
    if (cmd.compare(0, kPluginPrefix.size(), kPluginPrefix) != 0) {
      Invoke invoke(app_, cmd, std::move(call.body), reply, message.window_label);
      const auto& handler = app_.invoke_handler();
      if (!handler || !handler(invoke)) reply->reject("Command " + cmd + " not found");
      return;
    }
    std::string_view rest = std::string_view(cmd).substr(kPluginPrefix.size());
    auto bar = rest.find('|');
    std::string_view module_name = rest.substr(0, bar);
    std::string_view command = bar == std::string_view::npos ? "" : rest.substr(bar + 1);
    // A module's command sees its own name (as its argument errors tell it).
    Invoke invoke(app_, std::string(command), std::move(call.body), reply, message.window_label);

    if (cmd == kChannelFetchCommand) return answer_channel_fetch(app_, invoke);

    const auto& authority = app_.context().authority;
    auto origin = message.origin == app_.engine().origin() ? acl::Origin::local()
                                                            : acl::Origin::remote(message.origin);
    std::string key = acl::command_key(module_name, command);
    // Our pages have one webview per window, labelled as the window.
    if (!authority ||
        !authority->resolve_access(key, message.window_label, message.window_label, origin)) {
      return reply->reject("Command " + cmd + " not allowed by ACL");
    }
    Plugin* module = app_.module(module_name);
    if (!module || !module->invoke(command, invoke)) {
      reply->reject("Command " + std::string(command) + " not found");
    }
  } catch (const std::exception& e) {
    // A module's fault answers its call instead of ending the program.
    reply->reject(std::string(e.what()));
  } catch (...) {
    reply->reject("command " + cmd + " failed");
  }
}

void Bridge::emit_event(std::string_view event, const Json& payload) {
  if (auto* events = app_.module_as<modules::EventModule>("event")) events->emit(event, payload);
}

}  // namespace veltor::framework
