#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed programs as a user would,
# without a display.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null

fail() { echo "FAIL: $*"; exit 1; }
for f in bin/ovantis bin/ovantis-cli lib/ovantis/ovantis lib/ovantis/OvantisV30.uir lib/ovantis/OvantisLogo.png \
         share/applications/ovantis.desktop share/icons/hicolor/scalable/apps/ovantis.svg \
         share/doc/ovantis/README.md lib/systemd/system/ovantis-watch.service; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
# The window's program directory is where its files are, reached through bin/.
[ "$(readlink -f "$prefix/bin/ovantis")" = "$(readlink -f "$prefix/lib/ovantis/ovantis")" ] ||
  fail "bin/ovantis does not lead to lib/ovantis/ovantis"

unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
version=$("$prefix/bin/ovantis" --version) || fail "ovantis --version failed"
[ "$version" = "ovantis 3.0" ] || fail "ovantis --version printed '$version'"
"$prefix/bin/ovantis" --help | grep -q '^usage: ovantis' || fail "ovantis --help"
"$prefix/bin/ovantis-cli" --help | grep -q '^usage: ovantis-cli' || fail "ovantis-cli --help"
"$prefix/bin/ovantis-cli" record --help | grep -q 'example' || fail "ovantis-cli record --help"
"$prefix/bin/ovantis-cli" watch --help | grep -q 'example' || fail "ovantis-cli watch --help"
grep -q '^ExecStart=/usr/bin/ovantis-cli watch ' "$prefix/lib/systemd/system/ovantis-watch.service" ||
  fail "the watch service does not start ovantis-cli watch"
[ "$("$prefix/bin/ovantis-cli" --version)" = "ovantis-cli 3.0" ] || fail "ovantis-cli --version"
set +e
"$prefix/bin/ovantis-cli" identify 2> /dev/null
status=$?
set -e
[ "$status" = 2 ] || fail "ovantis-cli without a link exited $status, not 2"
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$prefix/share/applications/ovantis.desktop" || fail "desktop entry"
fi
echo "installed program OK"
