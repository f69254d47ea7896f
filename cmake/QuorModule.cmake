# quor_add_module(<name> SOURCES ... [QT] [PUBLIC_DEPENDS ...] [PRIVATE_DEPENDS ...])
#   One static library `quor_<name>` for the folder src/<name>. Its headers are
#   included as "<name>/Header.h" from the src folder. QT marks a module that
#   may use Qt: it gets automoc and the precompiled Qt headers.
function(quor_add_module name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;PUBLIC_DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  set(target quor_${name})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPENDS} PRIVATE quor_warnings ${ARG_PRIVATE_DEPENDS})
  if(ARG_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_compile_definitions(${target} PUBLIC QT_NO_CAST_FROM_ASCII QT_NO_FOREACH)
    target_precompile_headers(${target} PRIVATE
      <QtCore/QObject> <QtCore/QString> <QtCore/QVariant> <QtGui/QImage>)
  else()
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  endif()
endfunction()

# quor_add_test(<module> SOURCES ... [DEPENDS ...] [LABELS ...])
#   One GoogleTest executable `quor_<module>_tests` per module, discovered by CTest.
#   Every test process runs with its own HOME and XDG folders (tests/support/PrivateHome.cpp).
function(quor_add_test module)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LABELS" ${ARGN})
  set(target quor_${module}_tests)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE quor_${module} ${ARG_DEPENDS} quor_warnings GTest::gtest GTest::gtest_main GTest::gmock
                        quor_test_private_home)
  target_compile_definitions(${target} PRIVATE QUOR_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  quor_discover_tests(${target} DISCOVERY_TIMEOUT 60 LABELS ${module} ${ARG_LABELS}
    ENVIRONMENT "QUOR_TEST_BINARY_DIR=${CMAKE_CURRENT_BINARY_DIR}")
endfunction()

# quor_discover_tests(<target> [LABELS label...] [ENVIRONMENT NAME=value...] [TEST_PREFIX prefix]
#                     [any other option of gtest_discover_tests])
#   gtest_discover_tests with list-valued properties. Its PROPERTIES option writes a list out
#   as separate words, so `LABELS "a;b"` set the label a and a property named b: the second
#   label was lost. Here the labels and the environment are set by a script of their own that
#   CTest runs after it has read the discovered tests.
function(quor_discover_tests target)
  cmake_parse_arguments(ARG "" "TEST_PREFIX" "LABELS;ENVIRONMENT" ${ARGN})
  string(MAKE_C_IDENTIFIER "${target}_${ARG_TEST_PREFIX}tests" test_list)
  set(prefix_option "")
  if(ARG_TEST_PREFIX)
    set(prefix_option TEST_PREFIX "${ARG_TEST_PREFIX}")
  endif()
  gtest_discover_tests(${target} ${prefix_option} TEST_LIST ${test_list} ${ARG_UNPARSED_ARGUMENTS})
  set(properties "")
  if(ARG_LABELS)
    string(APPEND properties " LABELS [==[${ARG_LABELS}]==]")
  endif()
  if(ARG_ENVIRONMENT)
    string(APPEND properties " ENVIRONMENT [==[${ARG_ENVIRONMENT}]==]")
  endif()
  if(NOT properties)
    return()
  endif()
  # The list is unset until the executable is built and listed; a test whose name has a
  # bracket is left out of it by gtest_discover_tests.
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${test_list}_properties.cmake")
  file(WRITE "${script}" "if(${test_list})\n  set_tests_properties(\${${test_list}} PROPERTIES${properties})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# quor_lazy_library(<target> <pkg-config prefix> <definition>)
#   For a library found with pkg_check_modules(<prefix> IMPORTED_TARGET ...) that <target>
#   opens on first use through platform::LazyLibrary instead of linking it: <target> gets
#   the library's include folders and flags, and <definition> its soname as a string.
function(quor_lazy_library target prefix definition)
  target_include_directories(${target} SYSTEM PRIVATE ${${prefix}_INCLUDE_DIRS})
  target_compile_options(${target} PRIVATE ${${prefix}_CFLAGS_OTHER})
  set(library "")
  foreach(candidate IN LISTS ${prefix}_LINK_LIBRARIES)
    if(candidate MATCHES "\\.so$" AND NOT library)
      set(library "${candidate}")
    endif()
  endforeach()
  if(NOT library)
    message(FATAL_ERROR "${prefix}: no shared library to take the soname from")
  endif()
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  if(failed OR NOT dump MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "${prefix}: no soname in ${library}")
  endif()
  target_compile_definitions(${target} PRIVATE ${definition}="${CMAKE_MATCH_1}")
endfunction()
