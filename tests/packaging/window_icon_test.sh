#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the installed editor in a virtual X display and checks that its main window hands the
# program's icon to the window manager (_NET_WM_ICON, the sizes the desktop shows).
# usage: window_icon_test.sh BUILD_DIR
set -u
build=$(realpath "$1")
work=$(mktemp -d)
xvfb_pid=
editor_pid=
cleanup() {
  [ -z "$editor_pid" ] || kill "$editor_pid" 2>/dev/null
  [ -z "$xvfb_pid" ] || { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
mkdir -p home config runtime
chmod 700 runtime
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
fail() { echo "FAIL: $*"; exit 1; }
# Polls for up to 30 seconds: wait_for COMMAND...
wait_for() {
  for _ in $(seq 300); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

cmake --install "$build" --prefix "$work/prefix" >install.log 2>&1 || fail "install: $(cat install.log)"
# Xvfb picks a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>display.txt >xvfb.log 2>&1 &
xvfb_pid=$!
wait_for test -s display.txt || fail "Xvfb did not start: $(cat xvfb.log)"
export DISPLAY=:$(head -n 1 display.txt)
QT_QPA_PLATFORM=xcb "$work/prefix/bin/vermilux" -NoSplash >editor.log 2>&1 &
editor_pid=$!
main_window() { xdotool search --onlyvisible --classname '^vermilux$' >window.txt 2>/dev/null; }
wait_for main_window || fail "no main window appeared: $(cat editor.log)"
xprop -id "$(head -n 1 window.txt)" _NET_WM_ICON >icon.txt 2>&1 || fail "xprop: $(cat icon.txt)"
for size in 16 32 48; do
  grep -q "Icon ($size x $size)" icon.txt || fail "no $size x $size icon: $(head -n 3 icon.txt)"
done
echo "the main window carries the icon"
