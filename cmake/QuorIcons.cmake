# quor_add_symbol_icons(<target> <table>)
#   Compiles the icons named in <table> (lines "symbol<TAB>outline/<name>" or
#   "filled/<name>") into <target> as ":/icons/<symbol>.svg", with the table itself
#   as ":/icons/symbols.tsv". The icons come from the pinned @tabler/icons package
#   that scripts/bootstrap unpacks into the cache (QUOR_TABLER_ICONS_DIR); a missing
#   icon stops the configure step.
set(QUOR_TABLER_ICONS_VERSION 3.57.0)
if(DEFINED ENV{XDG_CACHE_HOME})
  set(_quor_cache $ENV{XDG_CACHE_HOME})
else()
  set(_quor_cache $ENV{HOME}/.cache)
endif()
set(QUOR_TABLER_ICONS_DIR ${_quor_cache}/quor/tabler-icons-${QUOR_TABLER_ICONS_VERSION}/package/icons
    CACHE PATH "The icons folder of the unpacked @tabler/icons package")

function(quor_add_symbol_icons target table)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  file(STRINGS ${table} lines ENCODING UTF-8)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/icons)
  set(files ${out}/symbols.tsv)
  configure_file(${table} ${out}/symbols.tsv COPYONLY)
  foreach(line IN LISTS lines)
    if(line MATCHES "^#" OR line STREQUAL "")
      continue()
    endif()
    string(REPLACE "\t" ";" fields "${line}")
    list(GET fields 0 symbol)
    list(GET fields 1 icon)
    set(source ${QUOR_TABLER_ICONS_DIR}/${icon}.svg)
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "The icon ${icon} for the symbol ${symbol} is missing from ${QUOR_TABLER_ICONS_DIR}: run scripts/bootstrap")
    endif()
    configure_file(${source} ${out}/${symbol}.svg COPYONLY)
    list(APPEND files ${out}/${symbol}.svg)
  endforeach()
  qt_add_resources(${target} quor_symbol_icons PREFIX "/icons" BASE ${out} FILES ${files})
endfunction()
