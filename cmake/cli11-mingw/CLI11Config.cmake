# CLI11 for the MinGW cross-build: the header-only library from the build machine,
# seen through a folder that holds only its CLI/ headers.
if(NOT TARGET CLI11::CLI11)
  find_path(CLI11_HOST_INCLUDE CLI/CLI.hpp PATHS /usr/include /usr/local/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT CLI11_HOST_INCLUDE)
    set(CLI11_FOUND FALSE)
    return()
  endif()
  set(_cli11_shim ${CMAKE_BINARY_DIR}/cli11-include)
  file(MAKE_DIRECTORY ${_cli11_shim})
  file(CREATE_LINK ${CLI11_HOST_INCLUDE}/CLI ${_cli11_shim}/CLI SYMBOLIC)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_cli11_shim})
endif()
set(CLI11_FOUND TRUE)
