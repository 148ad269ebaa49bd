#!/bin/sh
# Ends this user's Discord client and starts it again, detached, if it is installed.

# The client's processes (the Flatpak build's too) are all named "Discord".
user_id=$(id -u)

pkill -x -u "$user_id" Discord >/dev/null 2>&1
# Give the client a few seconds to close by itself, then end what is left.
tries=0
while pgrep -x -u "$user_id" Discord >/dev/null 2>&1 && [ "$tries" -lt 50 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
pkill -KILL -x -u "$user_id" Discord >/dev/null 2>&1

start_detached() {
  setsid "$@" </dev/null >/dev/null 2>&1 &
}

if command -v discord >/dev/null 2>&1; then
  start_detached discord
elif command -v flatpak >/dev/null 2>&1 && flatpak info com.discordapp.Discord >/dev/null 2>&1; then
  start_detached flatpak run com.discordapp.Discord
fi

exit 0
