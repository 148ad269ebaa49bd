/*
 * Opens web, mail and phone addresses outside the web view. invoke accepts only "open" with a
 * string "path" that is_openable_address approves, and hands it to the platform's opener. The page
 * script sends "_blank" link clicks through that same command. The scheme list appears twice, here
 * and inside the script, and both copies must change together.
 */
#include "plugins/shell/shell_plugin.hpp"

#include "platform/open_external.hpp"

namespace veltor {

namespace {

constexpr std::string_view kOpenableSchemes[] = {"http://", "https://", "mailto:", "tel:"};

// Once the document is ready, a click inside a "_blank" link to an openable address opens it
// outside the web view instead of navigating.
constexpr std::string_view kLinkScript = R"js((() => {
  const internals = window.__VELTOR_INTERNALS__;
  if (!internals) return;
  const schemes = ['http://', 'https://', 'mailto:', 'tel:'];
  function onClick(event) {
    const start = event.target instanceof Element ? event.target : event.target && event.target.parentElement;
    const link = start && start.closest('a');
    if (!link || typeof link.href !== 'string') return;
    const address = link.href;
    if (!address || link.target !== '_blank') return;
    if (!schemes.some((scheme) => address.startsWith(scheme))) return;
    event.preventDefault();
    internals.invoke('plugin:shell|open', { path: address }).catch(() => {});
  }
  function install() {
    document.body.addEventListener('click', onClick);
  }
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', install, { once: true });
  } else {
    install();
  }
})();
)js";

}  // namespace

bool is_openable_address(std::string_view address) {
  for (auto scheme : kOpenableSchemes) {
    if (address.size() > scheme.size() && address.substr(0, scheme.size()) == scheme) return true;
  }
  return false;
}

// Returns true for "open" whatever the outcome, so only other commands pass on to other handlers.
bool ShellPlugin::invoke(std::string_view command, framework::Invoke& invoke) {
  if (command != "open") return false;
  auto path = invoke.string_arg("path");
  if (!path) {
    invoke.reject(path.error().message);
  } else if (!is_openable_address(*path)) {
    // The message names the schemes, so it must follow kOpenableSchemes.
    invoke.reject("Not allowed to open " + *path +
                  ": only http://, https://, mailto: and tel: addresses are opened");
  } else if (auto opened = platform::open_external(*path); !opened) {
    invoke.reject(opened.error().message);
  } else {
    invoke.resolve(nullptr);
  }
  return true;
}

std::string ShellPlugin::page_script() const { return std::string(kLinkScript); }

std::unique_ptr<ShellPlugin> make_shell_plugin() { return std::make_unique<ShellPlugin>(); }

}  // namespace veltor
