# The scripted messages and progress of tests/support, for the tests and the benchmarks (which build
# without the rest of the test support, as they have a main of their own).
if(NOT TARGET vi_scripted_messages)
  add_library(vi_scripted_messages STATIC ${CMAKE_SOURCE_DIR}/tests/support/scripted_messages.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/scripted_progress.cpp)
  target_include_directories(vi_scripted_messages PUBLIC ${CMAKE_SOURCE_DIR}/tests/support)
  target_link_libraries(vi_scripted_messages PUBLIC vi_messages)
endif()
