#!/usr/bin/env bash
# Installs, with apt-get, every Debian package that building, running and testing need.
# Sourced by run.sh, test.sh and tools/screenshot.sh; does nothing when all are present.
# xvfb, xdotool and imagemagick give the screenshots and the idle benchmark a virtual display, a
# window sized to the screen and a screen grab; trayer and
# libxcb1-dev give the playing benchmark a tray to close the window into and the message that
# closes it; poppler-utils reads the printed timetable's PDF back; qt6-translations-l10n holds
# Qt's own translations of its dialogs.
set -euo pipefail

DAZARO_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-svg-dev libqt6svg6 libgl-dev
  qt6-qpa-plugins libqt6multimedia6 libqt6printsupport6 libqt6dbus6 libqt6network6
  nlohmann-json3-dev libtag1-dev zlib1g-dev libicu-dev libgtest-dev libgmock-dev
  tzdata
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav
  gstreamer1.0-tools libgstreamer1.0-dev
  pulseaudio pulseaudio-utils libpulse-dev
  qt6-translations-l10n
  fonts-noto-core fonts-noto-cjk fonts-liberation2 fonts-dejavu-core fonts-symbola
  xvfb xdotool imagemagick trayer libxcb1-dev
  poppler-utils
)

missing=()
for pkg in "${DAZARO_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # A fresh machine often runs its daily package update at first boot: wait for its lock
  # instead of failing at once.
  lock_wait=(-o DPkg::Lock::Timeout=900)
  apt-get "${lock_wait[@]}" update -qq
  apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
