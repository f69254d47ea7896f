# Warnings, sanitizers and compiler caching shared by every target.
find_program(QUOR_CCACHE ccache)
if(QUOR_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${QUOR_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QUOR_CCACHE})
endif()

add_library(quor_warnings INTERFACE)
target_compile_options(quor_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Wimplicit-fallthrough)
if(QUOR_WERROR)
  target_compile_options(quor_warnings INTERFACE -Werror)
endif()
# In a unity build each source file is included into a batch file, so GCC takes a class defined
# in a .cpp for one defined in a header and warns when it holds a file-local type. GCC 12's
# maybe-uninitialized analysis reports std::expected and std::optional copies as uninitialised
# depending on what else the batch inlines, and std::regex and std::function internals under the
# sanitizers' instrumentation (false positives; -Wuninitialized stays on).
target_compile_options(quor_warnings INTERFACE
  $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage -Wno-maybe-uninitialized>)

if(QUOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QUOR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUOR_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # GCC 12's libstdc++ offers std::expected only when __cpp_concepts reports
  # C++20's final concepts. Clang implements what <expected> needs from 16 on
  # but reports the older value until 19, so it is raised here.
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
    message(FATAL_ERROR "QUOR_FUZZ needs clang 16 or newer (std::expected over libstdc++)")
  elseif(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
    add_compile_options(-Wno-macro-redefined -D__cpp_concepts=202002L)
  endif()
endif()

# A faster linker when one is installed (scripts/bootstrap installs mold): with GNU ld the
# links of the test programs and fuzzers are a good part of a clean build.
include(CheckLinkerFlag)
foreach(linker mold lld)
  check_linker_flag(CXX "-fuse-ld=${linker}" QUOR_LINKER_${linker})
  if(QUOR_LINKER_${linker})
    add_link_options(-fuse-ld=${linker})
    break()
  endif()
endforeach()
