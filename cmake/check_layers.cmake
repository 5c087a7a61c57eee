# Fails when a source file includes a header from a layer above its own.
#
#   cmake -DSOURCE_DIR=<src folder> [-DSTAMP=<file to touch on success>] -P check_layers.cmake
#
# The layers, lowest first: wire (the protocol core; no Qt except in the runner), model, widgets,
# the feature views (plan, schema_editor, admin, transfer; none of them includes another),
# main_window, app. A file may include its own folder and any folder below it.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(allowed_wire wire)
set(allowed_model wire model)
set(allowed_widgets wire model widgets)
foreach(feature plan schema_editor admin transfer)
  set(allowed_${feature} wire model widgets ${feature})
endforeach()
set(allowed_main_window wire model widgets plan schema_editor admin transfer main_window)
set(allowed_app wire model widgets plan schema_editor admin transfer main_window app)
set(layers wire model widgets plan schema_editor admin transfer main_window app)

# The runner is the one Qt-facing file pair of the protocol core's folder.
set(qt_allowed_in_wire "native_mysql_runner")

set(violations "")
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" layer "${source}")
  if(NOT layer IN_LIST layers)
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" header "${line}")
    # A path relative to the including file names a folder all the same.
    if(header MATCHES "^\\.\\.?/")
      get_filename_component(folder "${source}" DIRECTORY)
      cmake_path(SET header NORMALIZE "${folder}/${header}")
    endif()
    if(header MATCHES "^([^/]+)/" AND CMAKE_MATCH_1 IN_LIST layers)
      set(target "${CMAKE_MATCH_1}")
      if(NOT target IN_LIST allowed_${layer})
        list(APPEND violations "${source}: includes ${header} (${layer} may not include ${target})")
      endif()
    elseif(layer STREQUAL "wire" AND header MATCHES "^(Q[A-Za-z]|QCoro|qcoro|q[a-z0-9_]+\\.h$)")
      get_filename_component(stem "${source}" NAME_WE)
      if(NOT stem IN_LIST qt_allowed_in_wire)
        list(APPEND violations "${source}: includes ${header} (the protocol core uses no Qt)")
      endif()
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes that point up a layer:\n  ${text}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
