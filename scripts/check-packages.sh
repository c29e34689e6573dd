#!/usr/bin/env bash
# Checks the Debian package of tevara that `cmake --build --preset default --target package`
# made: its control fields and files, then the packaged tevara itself, unpacked into a temporary
# folder: it runs the showcase it ships (found from its own prefix) and packages that showcase
# as an app with `tevara package --deb`. Run under a display (scripts/test.sh gives it one).
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "check-packages: $*" >&2
    exit 1
}

debs=(build/default/tevara_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one build/default/tevara_*.deb"
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = tevara ] || fail "$deb: Package is not tevara"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libwebkitgtk-6.0-4 libgtk-4-1 libglib2.0-0 libvips42; do
    [[ "$depends" == *"$library"* ]] || fail "$deb: Depends lacks $library: $depends"
done
files=$(dpkg-deb -c "$deb")
for file in ./usr/bin/tevara ./usr/share/tevara/js/tevara.js \
    ./usr/share/tevara/examples/showcase/config.xml ./usr/share/tevara/examples/showcase/www/index.html; do
    grep -q " $file\( \|$\)" <<<"$files" || fail "$deb lacks $file"
done

root=$(mktemp -d)
# The web engine's helper processes may still be writing their caches as tevara ends.
trap 'rm -rf "$root" 2>/dev/null || { sleep 2; rm -rf "$root"; }' EXIT
dpkg-deb -x "$deb" "$root"
# Installed, tevara shows its own showcase when given no package.
HOME=$root XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config XDG_CACHE_HOME=$root/cache \
    "$root/usr/bin/tevara" run --test-camera --screenshot "$root/showcase.png" 2>"$root/run.log" ||
    { cat "$root/run.log" >&2; fail "the packaged tevara did not run its showcase"; }
[ -s "$root/showcase.png" ] || fail "the packaged tevara saved no screenshot"

"$root/usr/bin/tevara" package "$root/usr/share/tevara/examples/showcase" --deb --output "$root/apps"
app=$root/apps/org.ostrel.tevara.showcase_1.0.0_all.deb
[ "$(dpkg-deb -f "$app" Depends)" = tevara ] || fail "$app does not depend on tevara"
# (Listed into a variable first: grep -q stops reading early, and pipefail would see dpkg-deb's
# broken pipe.)
app_files=$(dpkg-deb -c "$app")
grep -q " ./usr/share/org.ostrel.tevara.showcase/www/tevara.js$" <<<"$app_files" ||
    fail "$app lacks the showcase's tevara.js"
echo "check-packages: $deb and the showcase's package are complete"
