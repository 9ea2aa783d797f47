# Compiler launcher, warnings and sanitizers shared by every target.

if(VELUNAR_USE_CCACHE)
  find_program(CCACHE_PROGRAM ccache)
  if(CCACHE_PROGRAM)
    # Precompiled headers need these sloppiness settings, or ccache misses every time.
    # Paths are hashed relative to the source tree, so fresh clones share the cache.
    set(CMAKE_CXX_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
        "CCACHE_NOHASHDIR=true"
        ${CCACHE_PROGRAM})
  endif()
endif()

# LLVM's linker: the two hundred test executables link several times faster than with
# the default ld.bfd (most of the end of a fresh build is links).
find_program(VELUNAR_LLD ld.lld)
if(VELUNAR_LLD)
  add_link_options(-fuse-ld=lld)
endif()

set(VELUNAR_WARNINGS -Wall -Wextra)

# Fuzzing: every library is instrumented for libFuzzer's coverage and built with
# ASan and UBSan; the fuzz targets link libFuzzer itself (fuzz/CMakeLists.txt).
if(VELUNAR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELUNAR_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

set(VELUNAR_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
if(VELUNAR_SANITIZE)
  add_compile_options(${VELUNAR_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()

# The loaded modules (SIP, web views) are linked with every symbol resolved, except
# under clang's sanitizers: their shared objects take the sanitizer runtime from the
# executable that loads them.
set(VELUNAR_MODULE_LINK_OPTIONS -Wl,--no-undefined)
if((VELUNAR_SANITIZE OR VELUNAR_FUZZ) AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(VELUNAR_MODULE_LINK_OPTIONS)
endif()

# Qt: no implicit casts from const char* and no old-style signal keywords.
add_compile_definitions(
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING
  QT_USE_QSTRINGBUILDER
  QT_DEPRECATED_WARNINGS
)
