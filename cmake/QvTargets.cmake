# The subfolder that holds a library's platform-specific implementation files.
if(WIN32)
  set(QV_PLATFORM_DIR windows)
else()
  set(QV_PLATFORM_DIR posix)
endif()

# qv_windows_executable(<target>)
# What every Windows executable links: UTF-8 in the C runtime's conversions.
function(qv_windows_executable target)
  if(WIN32)
    target_link_libraries(${target} PRIVATE qv_utf8_multibyte)
  endif()
endfunction()

# qv_add_library(<name> DEPS <targets...> [INCLUDES <dirs...>])
# One static library per folder; sources are every .cpp in the folder and in
# its subfolder for this platform (posix/ or windows/).
function(qv_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;INCLUDES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${QV_PLATFORM_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_include_directories(${name} SYSTEM PRIVATE ${ARG_INCLUDES})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# The main of every test program (tests/support/main): before GoogleTest, it
# hands a start of the program as a repair's child (Windows) to its task. A
# main of our own rather than a hook in a static initialiser, which could run
# before the libraries it uses are initialised. Made on first use.
function(qv_test_main_target)
  if(TARGET qv_test_main)
    return()
  endif()
  add_library(qv_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/main/TestMain.cpp)
  target_link_libraries(qv_test_main PUBLIC qv_platform_pdf GTest::gtest)
endfunction()

# qv_add_test(<name> DEPS <targets...> [TIMEOUT <seconds per test, 300 by default>]
#             [LINUX_ONLY <files...>])
# One GoogleTest executable per test folder; each TEST becomes a CTest test.
# LINUX_ONLY names the files the Windows build leaves out (they need Linux
# tools, fork or the loopback servers). A cross-built test executable runs as
# one CTest test through the cross-compiling emulator (wine).
function(qv_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "DEPS;LINUX_ONLY" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${QV_PLATFORM_DIR}/*.cpp)
  if(WIN32)
    foreach(file IN LISTS ARG_LINUX_ONLY)
      list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endforeach()
  endif()
  if(NOT sources)
    return()
  endif()
  qv_test_main_target()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${HTTPLIB_INCLUDE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qv_testsupport GTest::gtest qv_test_main GTest::gmock)
  qv_windows_executable(${name})
  if(WIN32)
    target_sources(${name} PRIVATE ${CMAKE_BINARY_DIR}/test-manifest.rc)
  endif()
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()

# qv_test_uses_https_front(<test target>)
# The Windows build has no TLS server library: its tests' HTTPS servers get
# TLS from tests/support/https_front.py on the Linux side, which the CTest
# fixture https_front starts; QV_HTTPS_FRONT names the file with its port.
function(qv_test_uses_https_front name)
  if(CMAKE_CROSSCOMPILING AND TEST ${name})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED https_front)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
                 "QV_HTTPS_FRONT=Z:${CMAKE_BINARY_DIR}/https-front/port")
  endif()
endfunction()
