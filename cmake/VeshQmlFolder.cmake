# vesh_qml_folder(<target> <URI> [EXCLUDE <regex>] [RESOURCES <files>...])
#
# A static library and QML module made of every *.cpp, *.h and *.qml file of
# the calling folder, so adding a file needs no edit of its CMakeLists.txt. A
# QML file whose text holds "pragma Singleton" is registered as a singleton
# (its text is read at configure time). EXCLUDE drops C++ files whose path
# matches, e.g. a screens program's own entry.
function(vesh_qml_folder target uri)
  cmake_parse_arguments(ARG "" "EXCLUDE" "RESOURCES" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  file(GLOB qml_files CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*.qml)
  foreach(qml IN LISTS qml_files)
    file(STRINGS ${dir}/${qml} singleton REGEX "^[ \t]*pragma[ \t]+Singleton")
    if(singleton)
      set_source_files_properties(${qml} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir}/${qml})
  endforeach()
  set(resources)
  if(ARG_RESOURCES)
    set(resources RESOURCES ${ARG_RESOURCES})
  endif()
  qt_add_library(${target} STATIC)
  # The module's qmldir and type files under its own import path, as the QML
  # tools expect; at run time every module is read from the resources.
  string(REPLACE "." "/" target_path ${uri})
  qt_add_qml_module(${target}
    URI ${uri}
    VERSION 1.0
    OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target_path}
    SOURCES ${sources}
    QML_FILES ${qml_files}
    ${resources}
    NO_PLUGIN_OPTIONAL)
  if(VESH_QML_BYTECODE_ONLY)
    set_property(TARGET ${target} APPEND PROPERTY QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
  endif()
endfunction()

# Adds every <name>_screens sub-folder of the calling folder that has its own
# CMakeLists.txt: the screens programs of scripts/screens.d.
function(vesh_add_screens_folders)
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*_screens)
  foreach(dir IN LISTS dirs)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
