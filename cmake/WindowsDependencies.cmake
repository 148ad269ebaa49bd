# What the Windows cross-build takes from the build machine.

# nlohmann-json is header-only: its Debian headers serve mingw as they are. Only that folder is
# put on the include path, never the host's /usr/include.
find_path(VELTOR_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
  NO_DEFAULT_PATH REQUIRED)
set(json_include "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${json_include}")
file(CREATE_LINK "${VELTOR_NLOHMANN_DIR}/nlohmann" "${json_include}/nlohmann" SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${json_include}")

# GoogleTest from the sources of Debian's googletest package, built by the mingw compiler.
if(VELTOR_TESTING)
  set(gtest_source /usr/src/googletest/googletest)
  if(NOT EXISTS "${gtest_source}/CMakeLists.txt")
    message(FATAL_ERROR "GoogleTest sources not found in ${gtest_source} (Debian: googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Its own CMake file names the targets GTest::gtest and GTest::gtest_main.
  add_subdirectory("${gtest_source}" googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
