#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again: it only installs what is
# missing, after refreshing the package lists.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    libgtk-4-dev libwebkitgtk-6.0-dev libglib2.0-dev libexpat1-dev nlohmann-json3-dev
    libsimdjson-dev libpcre2-dev libplist-dev libcurl4-openssl-dev libssl-dev
    libjpeg62-turbo-dev libpng-dev libexif-dev libgdk-pixbuf-2.0-dev libvips-dev libvips-tools
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base
    gstreamer1.0-plugins-good libgeoclue-2-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libsecret-1-dev
    xvfb xauth shared-mime-info dbus-daemon
    # The HTTP tests make their certificates and serve on loopback; the bench compares with curl.
    openssl python3 curl
    libportal-gtk4-dev xdg-utils
    # tsc checks the TypeScript declarations of the page scripts.
    node-typescript
    # tevara install updates the desktop database; the packages are made with dpkg-deb and
    # CPack, whose dependencies come from dpkg-shlibdeps (CPack finds the programs to ask it
    # about with `file`); the tests ask GIO with `gio mime`.
    desktop-file-utils dpkg-dev file libglib2.0-bin
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
# The page-side tests run under Node.js; any installed node will do.
command -v node >/dev/null || missing+=(nodejs)

if ((${#missing[@]})); then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
