#!/bin/sh
# Removes what the two methods can leave behind once their programs have been stopped: the
# proxy program's tunnel interface and the nftables tables of either program. That needs
# cap_net_admin, which the desktop user running this script has not: the install step gives
# it to network-cleaner beside this script, a program whose only job is that removal.

cleaner="$(dirname "$0")/network-cleaner"
if [ -x "$cleaner" ]; then
  "$cleaner" </dev/null >/dev/null 2>&1
fi

exit 0
