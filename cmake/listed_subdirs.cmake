# vi_check_listed_subdirs(<folder>...): stops the configuration when a folder of the current
# source folder has a CMakeLists.txt but is not among those named (a folder added without its
# line in the list would otherwise build and test nothing, silently).
function(vi_check_listed_subdirs)
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(leaf ${entries})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${leaf}/CMakeLists.txt AND NOT leaf IN_LIST ARGN)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${leaf} is not in the folder list of "
                          "${CMAKE_CURRENT_LIST_FILE}: add it there")
    endif()
  endforeach()
endfunction()
