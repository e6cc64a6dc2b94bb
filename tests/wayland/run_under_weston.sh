#!/usr/bin/env bash
# Runs a test program as a Wayland client of a headless weston of its own.
# Exits 77 (skipped) where weston or Qt's Wayland plugin is missing.
set -uo pipefail
program="$1"; shift
# Like the X11 suites: once, in the plain pass, is enough.
if [ "${TIVOMAR_X11_SUITES:-1}" = "0" ]; then
  echo "SKIPPED: the window suites run in the plain pass"; exit 77
fi
if ! command -v weston >/dev/null 2>&1; then
  echo "SKIPPED: weston is not installed"; exit 77
fi
if ! ls /usr/lib/*/qt6/plugins/platforms/libqwayland-*.so >/dev/null 2>&1; then
  echo "SKIPPED: Qt's Wayland platform plugin (qt6-wayland) is not installed"; exit 77
fi
runtime="$(mktemp -d)"
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
socket="tivomar-test-$$"
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --width=1280 --height=900 \
  >"$runtime/weston.log" 2>&1 &
weston_pid=$!
cleanup() { kill "$weston_pid" 2>/dev/null; wait "$weston_pid" 2>/dev/null; rm -rf "$runtime"; }
trap cleanup EXIT
# Polled until the socket is there (weston says nothing when it is ready),
# with a 10 s deadline, or until weston ends.
deadline=$((SECONDS + 10))
until [ -S "$runtime/$socket" ] || [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$weston_pid" 2>/dev/null; do
  sleep 0.05
done
if [ ! -S "$runtime/$socket" ]; then
  echo "weston did not start:"; cat "$runtime/weston.log"; exit 1
fi
export WAYLAND_DISPLAY="$socket"
export QT_QPA_PLATFORM=wayland
# A headless weston has no seat; Qt's Wayland input method asks the seat on
# every key the test types (and crashes without one). Real sessions have one.
export QT_IM_MODULE=none
unset DISPLAY DBUS_SESSION_BUS_ADDRESS
${TIVOMAR_TEST_WRAPPER:-} "$program" "$@"
