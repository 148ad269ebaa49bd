#!/bin/sh
# Removes what the two methods can leave behind once their programs have been stopped: the
# proxy program's tunnel interface and the nftables tables of either program. Each step runs
# only when there is something to remove, and a missing tool counts as nothing to remove.

if command -v ip >/dev/null 2>&1 && ip link show dev sarno_tun >/dev/null 2>&1; then
  ip link delete dev sarno_tun >/dev/null 2>&1
fi

if command -v nft >/dev/null 2>&1; then
  # Lines read "table <family> <name>".
  nft list tables 2>/dev/null | while read -r keyword family name; do
    [ "$keyword" = table ] || continue
    case "$name" in
      zapret | sing-box) nft delete table "$family" "$name" >/dev/null 2>&1 ;;
    esac
  done
fi

exit 0
