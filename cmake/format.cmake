# `format` rewrites our C++ sources with .clang-format; `format-check` lists what differs
# and fails when anything does.
find_program(VI_CLANG_FORMAT clang-format)
if(NOT VI_CLANG_FORMAT)
  return()
endif()
set(vi_format_globs)
foreach(dir common erp inventory desktop server connection-tool report-centre tests bench)
  list(APPEND vi_format_globs ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
endforeach()
file(GLOB_RECURSE vi_format_files CONFIGURE_DEPENDS ${vi_format_globs})
add_custom_target(format
  COMMAND ${VI_CLANG_FORMAT} -i ${vi_format_files}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} COMMENT "clang-format -i" VERBATIM)
add_custom_target(format-check
  COMMAND ${VI_CLANG_FORMAT} --dry-run --Werror ${vi_format_files}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} COMMENT "clang-format --dry-run" VERBATIM)
