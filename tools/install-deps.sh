#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git lld
  # the fuzz targets: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # Qt 5.15
  qtbase5-dev qtbase5-dev-tools qtmultimedia5-dev qtwebengine5-dev libqt5svg5-dev
  qttools5-dev-tools qttranslations5-l10n
  # WebP images (the loading spinner)
  qt5-image-formats-plugins
  # FFmpeg 5.1 libraries and the command used to make test media
  libavformat-dev libavcodec-dev libavutil-dev libavfilter-dev libswscale-dev
  libswresample-dev libavdevice-dev ffmpeg
  # the RTSP test's server: GStreamer's RTSP server, RTP payloaders (good) and the
  # MPEG-TS demuxer and H.264 parser (bad)
  libgstrtspserver-1.0-dev gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  # OpenCV core and imgproc only
  libopencv-core-dev libopencv-imgproc-dev
  # the intercom's SIP client: liblinphone with its C++ headers, and the library's
  # grammars (identity, cpim, ics), which its runtime package does not pull in: without
  # them it aborts on the first address it parses with them (a SIP MESSAGE)
  liblinphone-dev linphone-common
  # TLS, compression, HTTP library
  libssl-dev zlib1g-dev libcpp-httplib-dev
  # the openssl command: self-signed certificates for the test server's HTTPS
  openssl
  # tests that need a real X server (web views)
  xvfb xauth
  # tests of several side-by-side monitors: Xorg with the dummy driver, xrandr to
  # arrange its outputs, and RandR's client library (monitor EDID)
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils libxcb-randr0-dev
  # tests: a private session bus (file manager calls), Python's zlib (journal containers)
  dbus-daemon python3
  # tests: the accessibility bus and its registry, as under a screen reader
  at-spi2-core
  # tests: a private sound server with a null sink, paplay, and Qt's audio plugins
  pulseaudio pulseaudio-utils libqt5multimedia5-plugins
  # fonts, so windows render readable text under Xvfb
  fonts-dejavu-core
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
