/*
 * Cuts a probe-site entry at its first colon; an entry without one is kept whole.
 */
#include "checker/probe_sites.hpp"

namespace veltor {

std::string_view probe_domain(std::string_view site_entry) {
  return site_entry.substr(0, site_entry.find(':'));
}

}  // namespace veltor
