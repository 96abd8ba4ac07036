if(WIN32)
  include(QvDependenciesWindows)
  return()
endif()

# Every third-party library comes from Debian's -dev packages (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.81 REQUIRED COMPONENTS json)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
# gumbo's own calls go through the PLT when it is shared; from the static
# archive of the same package a large page parses about a tenth faster.
find_library(GUMBO_STATIC_LIBRARY libgumbo.a HINTS ${GUMBO_LIBRARY_DIRS})
if(GUMBO_STATIC_LIBRARY)
  set_target_properties(PkgConfig::GUMBO PROPERTIES INTERFACE_LINK_LIBRARIES "${GUMBO_STATIC_LIBRARY}")
endif()
pkg_check_modules(URIPARSER REQUIRED IMPORTED_TARGET liburiparser)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)

# stb ships headers only here; the implementation is compiled once in the pdf library.
find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)

# Cryptography primitives: OpenSSL here, CNG on Windows.
set(QV_CRYPTO_LIBS OpenSSL::Crypto)
set(QV_TLS_LIBS OpenSSL::SSL OpenSSL::Crypto)

if(QV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
endif()
