#!/usr/bin/env bash
# Installs, from Debian's archive, everything the project needs to build, test and run.
# Idempotent: packages already present are skipped, and nothing is fetched when all are there.
set -euo pipefail

packages=(
  # toolchain and build
  build-essential cmake ninja-build pkg-config git ca-certificates xz-utils lld
  # test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # core libraries
  nlohmann-json3-dev libicu-dev libssl-dev libcurl4-openssl-dev
  # audio files and the ffmpeg program
  ffmpeg libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  # sound server: client library, and a headless server for the integration tests
  libpulse-dev pulseaudio pulseaudio-utils
  # test fixtures made at test time: synthetic speech and sound tools
  espeak-ng sox
  # application layer: Qt 6 (widgets, SVG icons, D-Bus, playback), fonts and a headless desktop
  # for the widget tests and screenshots
  qt6-base-dev qt6-svg-dev qt6-multimedia-dev libgl-dev libxcb1-dev openssl
  # Qt's private Gui headers, for an alert made modal once it is on screen
  qt6-base-private-dev
  # Qt's own texts (a text field's edit menu, a message box's buttons) in the interface's languages
  qt6-translations-l10n
  # playback uses Qt's FFmpeg backend; GStreamer's plugins keep a user who forces that backend from crashing
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  fonts-dejavu-core xvfb xauth openbox dbus dbus-x11
  # the accessibility bus a screen reader uses, and the desktop's own client library of it, for
  # the tests that read the program as a screen reader does
  at-spi2-core python3-pyatspi
  # helpers used by scripts and benchmarks
  python3 time procps clang-format
)

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

# npm: Node.js may come with its own npm (not as a Debian package); only ask Debian for one
# when no npm is on the machine at all.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
