#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; silent when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  nlohmann-json3-dev libsimdjson-dev libicu-dev libssl-dev libcurl4-openssl-dev libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  lsof python3 ccache lld
  # the application
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-multimedia-dev qt6-svg-dev qtkeychain-qt6-dev libxcb1-dev libxcb-keysyms1-dev libxcb-xinput-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-shapes
  qml6-module-qtqml-workerscript qml6-module-qtmultimedia libsecret-1-0
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  fonts-inter fonts-dejavu-core fonts-noto-color-emoji bootstrap-icons
  # the application's tests
  qml6-module-qttest xvfb xauth xdotool x11-utils xcompmgr libxcb-shape0-dev imagemagick dbus dbus-x11
  gnome-keyring libsecret-tools python3-dbus espeak-ng lame sox xdg-utils
  desktop-file-utils openbox trayer
)

# One query for them all (one per package took seconds). Only a package
# installed in full counts: one removed with its configuration kept, half
# installed or unknown to dpkg is missing. dpkg-query fails when it knows
# none of a name, and still lists the others.
declare -A installed=()
while read -r name want flag state; do
  if [[ $flag == ok && $state == installed && ($want == install || $want == hold) ]]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [[ -v installed[$p] ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
# DPkg::Lock::Timeout makes install wait for another package manager run, but
# update fails at once while one holds the package lists' lock: try again
# while that is the failure, for as long as install would wait.
deadline=$((SECONDS + 600))
while ! out=$("${sudo_cmd[@]}" env LC_ALL=C apt-get -o DPkg::Lock::Timeout=600 update -qq 2>&1); do
  if ! grep -q -e "Could not get lock" -e "Unable to lock directory" <<<"$out" || ((SECONDS >= deadline)); then
    printf '%s\n' "$out" >&2
    exit 1
  fi
  sleep 2
done
[ -z "$out" ] || printf '%s\n' "$out" >&2
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
