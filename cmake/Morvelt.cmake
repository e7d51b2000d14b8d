# Helpers shared by every folder's CMakeLists.txt.

# morvelt_library(<target> [DEPS <targets...>])
# One static library per folder, made of every .cpp in it.
function(morvelt_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} STATIC ${_src})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# morvelt_tests(<prefix> LIBS <targets...>)
# Every *_test.cpp in the calling folder becomes one test program. The suffix gives its
# label: *_db_test.cpp -> db, *_server_test.cpp -> server, *_gui_test.cpp -> gui, else unit.
# Helper sources shared by the tests of a folder are named *_fixture.cpp.
function(morvelt_tests prefix)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB _fixtures CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp)
  foreach(t IN LISTS _tests)
    get_filename_component(name ${t} NAME_WE)
    set(label unit)
    if(name MATCHES "_db_test$")
      set(label db)
    elseif(name MATCHES "_server_test$")
      set(label server)
    elseif(name MATCHES "_gui_test$")
      set(label gui)
    endif()
    set(exe ${prefix}_${name})
    add_executable(${exe} ${t} ${_fixtures})
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests/support)
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${exe} PRIVATE
      MORVELT_SOURCE_DIR="${CMAKE_SOURCE_DIR}" MORVELT_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${label})
  endforeach()
endfunction()
