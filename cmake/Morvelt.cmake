# Helpers shared by every folder's CMakeLists.txt.

# morvelt_library(<target> [DEPS <targets...>])
# One static library per folder, made of every .cpp in it and in its subfolders (a large library
# groups its files by concern, for example dataaccess/client, dataaccess/sql); a subfolder with
# a CMakeLists.txt of its own is a target of its own and is left out. The folder and
# each subfolder are include folders of the library and of everything that links it, except
# folders named "internal": their headers are for the library's own files only.
function(morvelt_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;PRECOMPILE" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB_RECURSE _own LIST_DIRECTORIES false CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(c IN LISTS _own)
    get_filename_component(d ${c} DIRECTORY)
    list(FILTER _src EXCLUDE REGEX "^${d}/")
    list(FILTER _headers EXCLUDE REGEX "^${d}/")
  endforeach()
  add_library(${target} STATIC ${_src})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  set(_dirs "")
  foreach(h IN LISTS _headers)
    get_filename_component(d ${h} DIRECTORY)
    list(APPEND _dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES _dirs)
  foreach(d IN LISTS _dirs)
    if(d MATCHES "/internal(/|$)")
      target_include_directories(${target} PRIVATE ${d})
    elseif(NOT d STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      target_include_directories(${target} PUBLIC ${d})
    endif()
  endforeach()
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
  # Headers nearly every source of the library includes, parsed once for all of them. Not with
  # batches: a batch parses them once already, and making the precompiled header and loading it
  # cost more than it saves (the runtime: 68 s of processor time in batches, 93 s with both).
  if(ARG_PRECOMPILE AND MORVELT_PCH AND NOT MORVELT_UNITY)
    target_precompile_headers(${target} PRIVATE ${ARG_PRECOMPILE})
  endif()
  if(MORVELT_UNITY)
    # At the end of the folder's CMakeLists.txt, once it has given sources their own properties
    # (a deferred call reads its arguments when it runs, hence the name is written in now).
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _morvelt_unity [[${target}]])")
  endif()
endfunction()

# _morvelt_unity(<target> [<batch size>])
# A library's (or a unit or gui test program's) sources compiled in batches, each batch one
# translation unit (MORVELT_UNITY): the headers and the inline and template code they bring are
# compiled once a batch instead of once a source, and that is most of what a source costs (with
# the sanitizers, at -O0). The batch files are written here and name their sources relative to
# themselves (CMake's own unity files name them by absolute path), so the compiler cache still
# serves a clone in another folder. A batch holds the sources of one folder, at most <batch size>
# of them (default MORVELT_UNITY_BATCH); a source with properties of its own (include folders,
# definitions, options) is compiled alone, and so is one named in the target's
# MORVELT_UNITY_ALONE property (a source whose file-local names clash with a neighbour's).
# Measured on the runtime's 33 sources (sanitizer build, cold cache): 178 s of processor time
# one by one, 68 s in 5 batches. A clash of two sources' file-local names shows only when they
# share a batch: a whole build in batches finds them.
function(_morvelt_unity target)
  set(_batch ${MORVELT_UNITY_BATCH})
  if(ARGC GREATER 1)
    set(_batch ${ARGV1})
  endif()
  get_target_property(_src ${target} SOURCES)
  get_target_property(_own_alone ${target} MORVELT_UNITY_ALONE)
  set(_alone "")
  set(_dirs "")
  foreach(s IN LISTS _src)
    set(_single FALSE)
    if(NOT s MATCHES "\\.cpp$")
      set(_single TRUE)
    endif()
    foreach(p INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS)
      get_source_file_property(_v ${s} ${p})
      if(_v)
        set(_single TRUE)
      endif()
    endforeach()
    if(_own_alone)
      foreach(a IN LISTS _own_alone)
        if(s MATCHES "/${a}$")
          set(_single TRUE)
        endif()
      endforeach()
    endif()
    if(_single)
      list(APPEND _alone ${s})
      continue()
    endif()
    get_filename_component(d ${s} DIRECTORY)
    string(MD5 _key ${d})
    if(NOT DEFINED _in_${_key})
      set(_in_${_key} "")
      list(APPEND _dirs ${d})
    endif()
    list(APPEND _in_${_key} ${s})
  endforeach()
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/unity)
  set(_batches "")
  set(_n 0)
  foreach(d IN LISTS _dirs)
    string(MD5 _key ${d})
    list(SORT _in_${_key})
    set(_text "")
    set(_count 0)
    foreach(s IN LISTS _in_${_key} ITEMS _end_)
      if(NOT s STREQUAL "_end_")
        file(RELATIVE_PATH _rel ${_out} ${s})
        string(APPEND _text "#include \"${_rel}\"\n")
        math(EXPR _count "${_count} + 1")
      endif()
      if(_count GREATER 0 AND (_count EQUAL _batch OR s STREQUAL "_end_"))
        set(_file ${_out}/${target}_${_n}.cpp)
        file(CONFIGURE OUTPUT ${_file} CONTENT "${_text}")
        list(APPEND _batches ${_file})
        math(EXPR _n "${_n} + 1")
        set(_text "")
        set(_count 0)
      endif()
    endforeach()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${_alone} ${_batches})
endfunction()

# morvelt_tests(<prefix> LIBS <targets...>)
# Every *_test.cpp in the calling folder is a test source. The suffix gives its label:
# *_db_test.cpp -> db, *_server_test.cpp -> server, *_gui_test.cpp -> gui, else unit.
# Helper sources shared by the tests of a folder are named *_fixture.cpp. Every program has the
# shared main of tests/support (it starts and ends the units around the tests).
#
# Programs (the targets to name in MORVELT_BUILD_TARGETS): the unit and gui sources of a folder
# are the sources of one program per label, <prefix>_unit_tests and <prefix>_gui_tests: a
# sanitizer link and a process start per source (and per test case) cost more than the tests
# themselves. A db or server source stays a program of its own, <prefix>_<file>: it makes its
# own database. A test source has no target of its own: a folder's CMakeLists.txt gives one
# source its definitions as source properties (set_source_files_properties) and adds its
# dependencies to the program; the programs made by the last call are listed in
# MORVELT_TEST_PROGRAMS.
#
# With MORVELT_UNITY the sources of a unit or gui program are compiled in batches of at most
# MORVELT_UNITY_TEST_BATCH (see _morvelt_unity): the test framework's, Qt's and our libraries'
# headers are most of what a test source costs, and a batch parses them once. A source with
# properties of its own is compiled alone, and so is one named in the program's
# MORVELT_UNITY_ALONE property (its file-local names clash with a neighbour's). The db and server
# programs, one source each, are left as they are.
#
# Tests: a db or server program runs whole as one ctest test (its cases share its database).
# A unit program runs as a few ctest tests, <program>.<n>, each a shard of its cases (one per
# MORVELT_FILES_PER_SHARD sources), so that ctest still spreads the work over the cores. A gui
# program's cases run one process each (ctest tests named Suite.Case), as the window layer's
# process-wide state would carry from one case into the next.
# Every program prints only what fails (--gtest_brief), each failing case by name; run one case
# with GTEST_FILTER=<Suite.Case> scripts/test -R <program>.
set(MORVELT_FILES_PER_SHARD 4 CACHE STRING "Test sources per ctest shard of a unit or gui test program")
set(MORVELT_UNITY_TEST_BATCH 8 CACHE STRING "Test sources per batch of a unit or gui test program (MORVELT_UNITY)")
# Every test has a time limit of its own, so that a case waiting on a box that never comes fails
# by name instead of holding the run until CI's limit (and so that running ctest by hand has the
# same limits as scripts/test). The limits leave room for a loaded two-core machine: a gui case
# takes up to 20 s there, a shard of a unit program up to 3 minutes, the largest database
# programs 4.
set(MORVELT_TIMEOUT_GUI 120 CACHE STRING "Seconds a gui test case may take")
set(MORVELT_TIMEOUT_UNIT 600 CACHE STRING "Seconds a shard of a unit test program may take")
set(MORVELT_TIMEOUT_DB 900 CACHE STRING "Seconds a db or server test program may take")
function(morvelt_tests prefix)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  # The shared main, built once for every test program.
  if(NOT TARGET morvelt_testmain)
    add_library(morvelt_testmain STATIC ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp)
    target_link_libraries(morvelt_testmain PUBLIC morvelt_rtl GTest::gtest)
    target_include_directories(morvelt_testmain PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
    target_compile_definitions(morvelt_testmain PRIVATE
      MORVELT_SOURCE_PATH="${CMAKE_SOURCE_DIR}" MORVELT_BINARY_PATH="${CMAKE_BINARY_DIR}")
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB _fixtures CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp)
  # The folder's fixtures are compiled once, as the object library <prefix>_fixtures, and linked
  # into every program of the folder (a folder of thirty programs compiled them thirty times).
  # Programs of other folders may link it too; its folder is then one of their include folders.
  set(_targets "")
  if(_fixtures)
    add_library(${prefix}_fixtures OBJECT ${_fixtures})
    target_include_directories(${prefix}_fixtures INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND _targets ${prefix}_fixtures)
  endif()
  set(_programs "")
  foreach(label unit gui db server)
    set(_files_${label} "")
  endforeach()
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
    list(APPEND _files_${label} ${t})
    if(label STREQUAL "db" OR label STREQUAL "server")
      add_executable(${prefix}_${name} ${t})
      list(APPEND _programs ${prefix}_${name})
    endif()
  endforeach()
  foreach(label unit gui)
    if(_files_${label})
      set(program ${prefix}_${label}_tests)
      add_executable(${program} ${_files_${label}})
      list(APPEND _programs ${program})
      if(MORVELT_UNITY)
        # At the end of the folder's CMakeLists.txt, once it has given sources their own
        # properties and the program its MORVELT_UNITY_ALONE list.
        cmake_language(EVAL CODE
          "cmake_language(DEFER CALL _morvelt_unity [[${program}]] [[${MORVELT_UNITY_TEST_BATCH}]])")
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
          # g++ takes a source included by a batch for a header, and warns that a test class
          # deriving from a fixture of an anonymous namespace could differ between the sources
          # that include it; each source is included by one batch only.
          target_compile_options(${program} PRIVATE -Wno-subobject-linkage)
        endif()
      endif()
    endif()
  endforeach()
  foreach(program IN LISTS _programs)
    if(_fixtures)
      target_link_libraries(${program} PRIVATE ${prefix}_fixtures)
    endif()
    target_link_libraries(${program} PRIVATE ${ARG_LIBS} morvelt_testmain GTest::gtest GTest::gmock)
  endforeach()
  list(APPEND _targets ${_programs})
  # The test framework's headers are most of what a test source costs to compile: the folder's
  # first target precompiles them once and the others reuse that header.
  set(_pch_from "")
  foreach(target IN LISTS _targets)
    get_target_property(_type ${target} TYPE)
    if(_type STREQUAL "OBJECT_LIBRARY")
      # Compiled as the programs' sources are (position-independent executable code), so that
      # one precompiled header serves every source of the folder.
      set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${target} PRIVATE -fPIE)
    endif()
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests/support)
    # Every source of a test program prints String the same way in assertion messages and
    # knows the test folders (TestPaths.h): the precompiled header begins with both, or (without
    # it) every source includes them first. A forced include ahead of the precompiled header would keep the compiler from
    # using it.
    if(NOT MORVELT_PCH)
      # SHELL: keeps both "-include" words (CMake folds repeated options into one).
      target_compile_options(${target} PRIVATE "SHELL:-include ${CMAKE_SOURCE_DIR}/tests/support/StringPrinting.h"
        "SHELL:-include ${CMAKE_SOURCE_DIR}/tests/support/TestPaths.h")
    endif()
    # The fixtures' object library takes the headers and definitions of what the programs link.
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
    if(MORVELT_PCH)
      if(_pch_from STREQUAL "")
        # Named by include folder, not by path: the generated header then reads the same in
        # every checkout, and the compiler cache serves a clone in another folder.
        target_precompile_headers(${target} PRIVATE <StringPrinting.h> <TestPaths.h>
          <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <memory> <functional> <System.h>
          <SysUtils.h> <Classes.h>)
        set(_pch_from ${target})
      else()
        target_precompile_headers(${target} REUSE_FROM ${_pch_from})
      endif()
    endif()
  endforeach()
  set(MORVELT_TEST_PROGRAMS ${_programs} PARENT_SCOPE)
  foreach(label db server)
    foreach(t IN LISTS _files_${label})
      get_filename_component(name ${t} NAME_WE)
      # A database program makes its database once per process and every test runs in a
      # transaction of its own, so the program runs whole: one ctest test per program instead
      # of one database per test case.
      # A program named in the folder's MORVELT_DB_SHARDS (<file stem>=<n>) runs as n ctest tests,
      # <program>.<i>, each a shard of its cases with a database of its own: the longest programs
      # would otherwise be the last ones running on a two-core machine. Database programs start
      # before the unit and gui tests (COST), the sharded ones first, so that the short tests
      # fill the end of the run.
      set(_shards 1)
      foreach(_entry IN LISTS MORVELT_DB_SHARDS)
        if(_entry MATCHES "^${name}=([0-9]+)$")
          set(_shards ${CMAKE_MATCH_1})
        endif()
      endforeach()
      if(_shards EQUAL 1)
        add_test(NAME ${prefix}_${name} COMMAND ${prefix}_${name} --gtest_brief=1)
        set_tests_properties(${prefix}_${name} PROPERTIES LABELS ${label} TIMEOUT ${MORVELT_TIMEOUT_DB}
          COST 100)
      else()
        math(EXPR _last "${_shards} - 1")
        foreach(i RANGE ${_last})
          add_test(NAME ${prefix}_${name}.${i} COMMAND ${prefix}_${name} --gtest_brief=1)
          set_tests_properties(${prefix}_${name}.${i} PROPERTIES LABELS ${label}
            TIMEOUT ${MORVELT_TIMEOUT_DB} COST 200
            ENVIRONMENT "GTEST_TOTAL_SHARDS=${_shards};GTEST_SHARD_INDEX=${i}")
        endforeach()
      endif()
    endforeach()
  endforeach()
  # A gui test case runs in a process of its own: the window layer keeps process-wide state (the
  # active form, forms owned by the application, the capture, exception hooks) that a case may
  # leave behind for the next one. The folder still links one gui program.
  if(_files_gui)
    gtest_discover_tests(${prefix}_gui_tests DISCOVERY_MODE PRE_TEST EXTRA_ARGS --gtest_brief=1
                         PROPERTIES LABELS gui TIMEOUT ${MORVELT_TIMEOUT_GUI})
  endif()
  foreach(label unit)
    list(LENGTH _files_${label} _count)
    if(_count EQUAL 0)
      continue()
    endif()
    set(program ${prefix}_${label}_tests)
    math(EXPR _shards "(${_count} + ${MORVELT_FILES_PER_SHARD} - 1) / ${MORVELT_FILES_PER_SHARD}")
    math(EXPR _last "${_shards} - 1")
    foreach(i RANGE ${_last})
      add_test(NAME ${program}.${i} COMMAND ${program} --gtest_brief=1)
      set_tests_properties(${program}.${i} PROPERTIES LABELS ${label} TIMEOUT ${MORVELT_TIMEOUT_UNIT}
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${_shards};GTEST_SHARD_INDEX=${i}")
    endforeach()
  endforeach()
endfunction()
