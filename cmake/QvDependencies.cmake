if(WIN32)
  include(QvDependenciesWindows)
  return()
endif()

# Every third-party library but gumbo (third_party/gumbo, built with the
# program) comes from Debian's -dev packages (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.81 REQUIRED COMPONENTS json)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(URIPARSER REQUIRED IMPORTED_TARGET liburiparser)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)

# stb ships headers only here; the pdf tests compile its implementation to
# compare the merge's BMP and GIF readers with.
find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)

# Cryptography primitives: OpenSSL here, CNG on Windows.
set(QV_CRYPTO_LIBS OpenSSL::Crypto)
set(QV_TLS_LIBS OpenSSL::SSL OpenSSL::Crypto)

if(QV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
endif()
