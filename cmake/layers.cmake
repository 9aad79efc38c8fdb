# Each layer's library must link on its own with only the libraries it names (and theirs): it is
# linked whole into a shared object of its own, with undefined symbols refused. A library that
# needs a symbol of a layer above it, or of a library it does not name, fails the build.
function(trelvox_check_layer lib)
  if(TRELVOX_SANITIZE OR TRELVOX_FUZZ)
    return()  # (the sanitizer runtimes come with the program, so such objects have open symbols)
  endif()
  set(check ${lib}_links_alone)
  add_library(${check} SHARED ${CMAKE_SOURCE_DIR}/cmake/layer_check.cpp)
  target_link_libraries(${check} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  if(NOT TRELVOX_PLATFORM STREQUAL "win32")
    target_link_options(${check} PRIVATE -Wl,--no-undefined)  # (a Windows DLL refuses them anyway)
  endif()
  set_target_properties(${check} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer-check
                                            RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer-check
                                            ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer-check)
endfunction()
