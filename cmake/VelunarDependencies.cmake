# Third-party dependencies, each found the standard way.
# Qt modules and FFmpeg libraries are added here as the code starts to use them.

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)
set(CMAKE_AUTOUIC ON)

find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network Multimedia DBus)
# Embedded web pages.
find_package(Qt5 5.15 REQUIRED COMPONENTS WebEngineWidgets)

find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavutil libavformat libavcodec libavfilter libswscale libswresample)
# The capture devices (screen recording) are loaded when first used; only their
# headers are compiled against.
pkg_check_modules(FFMPEG_DEVICES REQUIRED libavdevice)
# Debian builds cpp-httplib (with OpenSSL) as a shared library with a pkg-config
# file: the talk-back audio upload and the test server use it.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# OpenCV core and imgproc are linked by name: Debian ships no CMake config for them
# without the full development package. Include directory: /usr/include/opencv4.
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
add_library(velunar_opencv INTERFACE)
target_include_directories(velunar_opencv INTERFACE ${OPENCV_INCLUDE_DIR})
target_link_libraries(velunar_opencv INTERFACE opencv_core opencv_imgproc)

find_package(OpenSSL 3 REQUIRED)      # TLS for the HTTP library's client
# Debian builds cpp-httplib as a shared library with a pkg-config file; the
# HTTP-FLV player downloads with it, the tests serve with it.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(ZLIB REQUIRED)           # journal containers
# The SIP client of the intercom: liblinphone's C++ wrapper (Debian's 5.1). No
# version asked: the package's version file is not named the way find_package reads.
# Its imported target brings liblinphone, belle-sip and bctoolbox along.
find_package(LinphoneCxx REQUIRED)
# Its grammar loader: the SIP client checks at start that the library's grammars are there.
find_package(belr REQUIRED)
# The C libraries under it, for the little the wrapper does not carry: the sound
# devices of the core's media library and a call's RTP counts.
find_library(VELUNAR_LINPHONE_C_LIBRARY linphone REQUIRED)
find_library(VELUNAR_MEDIASTREAMER_LIBRARY mediastreamer REQUIRED)
# The RTP library under the media library: its message blocks carry a call's recording.
find_library(VELUNAR_ORTP_LIBRARY ortp REQUIRED)
# RandR over XCB: the EDID of a monitor's output (displays), and the tests that set it.
pkg_check_modules(XCB_RANDR REQUIRED IMPORTED_TARGET xcb xcb-randr)

if(VELUNAR_BUILD_TESTS)
  find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
  find_package(Threads REQUIRED)
endif()
