#include "fucker/proxy_config.hpp"

#include "base/json.hpp"
#include "veltor/settings.hpp"

namespace veltor {
namespace {

OrderedJson dns_section() {
  return {
      {"servers",
       OrderedJson::array({
           {{"tag", "dns_proxy"},
            {"address", settings::proxy_resolver_url},
            {"address_resolver", "dns_resolver"},
            {"strategy", "ipv4_only"},
            {"detour", "proxy"}},
           {{"tag", "dns_direct"},
            {"address", settings::direct_resolver_url},
            {"address_resolver", "dns_resolver"},
            {"strategy", "ipv4_only"},
            {"detour", "direct"}},
           {{"tag", "dns_resolver"}, {"address", settings::plain_resolver}, {"detour", "direct"}},
       })},
      {"rules", OrderedJson::array({{{"outbound", "any"}, {"server", "dns_resolver"}}})},
      {"final", "dns_direct"},
  };
}

OrderedJson route_section() {
  return {
      {"rules", OrderedJson::array({
                    {{"protocol", "dns"}, {"outbound", "dns-out"}},
                    {{"domain_keyword", OrderedJson::array({"discord"})}, {"outbound", "proxy"}},
                    {{"process_name", OrderedJson::array({"Discord.exe"})}, {"outbound", "proxy"}},
                    {{"ip_is_private", true}, {"outbound", "direct"}},
                })},
      {"final", "direct"},
      {"auto_detect_interface", true},
  };
}

OrderedJson tunnel_inbound() {
  return {
      {"type", "tun"},
      {"tag", "tun-in"},
      {"interface_name", "sarno_tun"},
      {"inet4_address", "172.19.0.1/30"},
      {"inet6_address", "fdfe:dcba:9876::1/126"},
      {"mtu", 9000},
      {"auto_route", true},
      {"strict_route", true},
      {"stack", "gvisor"},
      {"sniff", true},
      {"sniff_override_destination", false},
  };
}

OrderedJson outbounds(std::string_view uuid) {
  return OrderedJson::array({
      {{"type", "vmess"},
       {"tag", "proxy"},
       {"server", settings::proxy_server},
       {"server_port", 2057},
       {"uuid", uuid}},
      {{"type", "direct"}, {"tag", "direct"}},
      {{"type", "block"}, {"tag", "block"}},
      {{"type", "dns"}, {"tag", "dns-out"}},
  });
}

}  // namespace

std::string proxy_config(std::string_view uuid) {
  OrderedJson config = {
      {"dns", dns_section()},
      {"route", route_section()},
      {"inbounds", OrderedJson::array({tunnel_inbound()})},
      {"outbounds", outbounds(uuid)},
  };
  // Text that is not valid UTF-8 is written with U+FFFD in place of the bad bytes, so the
  // document stays valid JSON.
  return config.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace veltor
