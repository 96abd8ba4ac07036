# Windows x64 cross-build. The compiled libraries come from QV_MINGW_PREFIX,
# built from third_party by scripts/build-windows-deps; Boost's and stb's
# headers and GoogleTest's sources come from Debian's packages. Targets carry
# the names the Linux build gets from find_package and pkg-config.
if(NOT QV_MINGW_PREFIX)
  # Built once into the cache folder outside the tree; this only finds it then.
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-windows-deps
    OUTPUT_VARIABLE QV_MINGW_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "scripts/build-windows-deps failed")
  endif()
endif()
if(NOT EXISTS "${QV_MINGW_PREFIX}/.complete")
  message(FATAL_ERROR "QV_MINGW_PREFIX must name the folder printed by scripts/build-windows-deps")
endif()

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# qv_import(<target> <library file> [DEFINES <defs...>] [LINKS <libs...>])
function(qv_import target file)
  cmake_parse_arguments(ARG "" "" "DEFINES;LINKS" ${ARGN})
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${QV_MINGW_PREFIX}/lib/${file}"
    INTERFACE_INCLUDE_DIRECTORIES "${QV_MINGW_PREFIX}/include"
    INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFINES}"
    INTERFACE_LINK_LIBRARIES "${ARG_LINKS}")
endfunction()

qv_import(ZLIB::ZLIB libz.a)
qv_import(JPEG::JPEG libjpeg.a)
qv_import(PNG::PNG libpng16.a LINKS ZLIB::ZLIB)
qv_import(PkgConfig::UTF8PROC libutf8proc.a DEFINES UTF8PROC_STATIC)
qv_import(PkgConfig::URIPARSER liburiparser.a DEFINES URI_STATIC_BUILD)
qv_import(PkgConfig::PCRE2 libpcre2-8.a DEFINES PCRE2_STATIC)
qv_import(PkgConfig::QPDF libqpdf.a LINKS JPEG::JPEG ZLIB::ZLIB)
qv_import(CURL::libcurl libcurl.a DEFINES CURL_STATICLIB
  LINKS ZLIB::ZLIB ws2_32 crypt32 secur32 bcrypt iphlpapi advapi32)

# Headers-only pieces get folders of their own: the system include folder
# itself must never be searched, or glibc's headers come along.
set(QV_HEADER_LINKS ${CMAKE_BINARY_DIR}/system-headers)
file(MAKE_DIRECTORY ${QV_HEADER_LINKS})
file(CREATE_LINK /usr/include/boost ${QV_HEADER_LINKS}/boost SYMBOLIC)

# Boost.JSON compiled into the program from its headers.
file(WRITE ${CMAKE_BINARY_DIR}/boost_json_src.cpp "#include <boost/json/src.hpp>\n")
add_library(qv_boost_json STATIC ${CMAKE_BINARY_DIR}/boost_json_src.cpp)
target_include_directories(qv_boost_json SYSTEM PUBLIC ${QV_HEADER_LINKS})
target_compile_definitions(qv_boost_json PUBLIC BOOST_JSON_NO_LIB BOOST_CONTAINER_NO_LIB)
add_library(Boost::json ALIAS qv_boost_json)
add_library(Boost::headers ALIAS qv_boost_json)

set(STB_INCLUDE_DIR /usr/include/stb)

# Narrow text as UTF-8 in the C runtime's conversions (see the file), linked
# into every executable through qv_windows_executable.
add_library(qv_utf8_multibyte OBJECT ${PROJECT_SOURCE_DIR}/cmake/windows/Utf8Multibyte.cpp)

# Resources: the program's icon, version and manifest; the test programs get
# the manifest too, so that they run with the same UTF-8 code page.
enable_language(RC)
set(QV_MANIFEST_FILE ${CMAKE_BINARY_DIR}/quirvane.manifest)
configure_file(${PROJECT_SOURCE_DIR}/src/app/windows/quirvane.manifest ${QV_MANIFEST_FILE} @ONLY)
file(WRITE ${CMAKE_BINARY_DIR}/test-manifest.rc "1 24 \"${QV_MANIFEST_FILE}\"\n")

# Debian's Python draws the icon and reads the resources back (python3-pefile).
find_program(QV_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

# Cryptography through CNG; TLS through curl's Schannel.
set(QV_CRYPTO_LIBS bcrypt)
set(QV_TLS_LIBS)

# The few POSIX descriptor calls the portable code makes, in Windows' terms.
add_compile_options(-include ${PROJECT_SOURCE_DIR}/cmake/windows/PosixOnWindows.h)

if(QV_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(t gtest gtest_main gmock gmock_main)
    target_compile_options(${t} PRIVATE -w)
  endforeach()
  # cpp-httplib's one header, put into the prefix without TLS: the tests'
  # plain-HTTP servers. Their HTTPS servers are Linux-side helpers.
  set(HTTPLIB_INCLUDE_DIR ${QV_MINGW_PREFIX}/include)
endif()
