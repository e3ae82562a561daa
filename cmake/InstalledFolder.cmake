# The installed folder, <build>/zv7: every library a frame registers (both
# DTMs, BrenkDlgs, Wendal) with all that they read or start from their own
# folder: the catalogue in "XML-Files", the import tools in folders named
# like them with their templates in xml/, the PROFIBUS schemas, the GSD
# files, the device icon, the connection and label pictures and a template
# of the Ethernet central module's port settings. Nothing else lies in it,
# and nobody but its owner may change it (folders and programs 0755, the
# rest 0644): the libraries trust what lies beside them.
# "cmake --install <build> --prefix DIR" writes the same tree into DIR.
set(zv7_folder_libraries ZV7KPX ZV7GRT BrenkDlgs Wendal)
set(zv7_folder_tools ZV7PL5X ZV7L5X)
foreach(t IN LISTS zv7_folder_libraries zv7_folder_tools)
  if(NOT TARGET ${t})
    return()
  endif()
endforeach()

set(ZV7_INSTALLED_FOLDER ${CMAKE_BINARY_DIR}/zv7)
# One line per file: its mode, the folder it goes into and its source.
set(manifest "")
set(sources "")
macro(zv7_folder_add mode subfolder)
  foreach(source ${ARGN})
    string(APPEND manifest "${mode}|${subfolder}|${source}\n")
    if(NOT source MATCHES "^\\$<")
      list(APPEND sources ${source})
    endif()
  endforeach()
endmacro()

foreach(library IN LISTS zv7_folder_libraries)
  zv7_folder_add(755 . $<TARGET_FILE:${library}>)
endforeach()
file(GLOB catalogue CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/hwdb/catalogue/*.xml ${CMAKE_SOURCE_DIR}/hwdb/catalogue/*.xsd)
zv7_folder_add(644 XML-Files ${catalogue})
foreach(tool IN LISTS zv7_folder_tools)
  zv7_folder_add(755 ${tool} $<TARGET_FILE:${tool}>)
  file(GLOB_RECURSE templates CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/l5xtool/xml/${tool}
       ${CMAKE_SOURCE_DIR}/l5xtool/xml/${tool}/*)
  foreach(template IN LISTS templates)
    get_filename_component(sub ${template} DIRECTORY)
    zv7_folder_add(644 ${tool}/xml/${sub} ${CMAKE_SOURCE_DIR}/l5xtool/xml/${tool}/${template})
  endforeach()
endforeach()
get_property(schema_folder GLOBAL PROPERTY ZV7_KPX_SCHEMA_FOLDER)
get_property(schemas GLOBAL PROPERTY ZV7_KPX_SCHEMAS)
zv7_folder_add(644 ${schema_folder} ${schemas})
get_property(beside GLOBAL PROPERTY ZV7_KPX_BESIDE_FILES)
get_property(pictures GLOBAL PROPERTY ZV7_MODULE_PICTURES)
zv7_folder_add(644 . ${beside} ${pictures})

set(manifest_file ${CMAKE_BINARY_DIR}/zv7-folder.manifest)
file(GENERATE OUTPUT ${manifest_file} CONTENT "${manifest}")
set(stamp ${CMAKE_BINARY_DIR}/zv7-folder.stamp)
add_custom_command(OUTPUT ${stamp}
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest_file} -DDEST=${ZV7_INSTALLED_FOLDER}
          -P ${CMAKE_SOURCE_DIR}/cmake/AssembleInstalledFolder.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
  DEPENDS ${manifest_file} ${sources} ${zv7_folder_libraries} ${zv7_folder_tools}
          ${CMAKE_SOURCE_DIR}/cmake/AssembleInstalledFolder.cmake
  COMMENT "Assembling the installed folder ${ZV7_INSTALLED_FOLDER}")
add_custom_target(zv7_installed_folder ALL DEPENDS ${stamp})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(DIRECTORY ${ZV7_INSTALLED_FOLDER}/ DESTINATION . USE_SOURCE_PERMISSIONS
  DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The folder holds what the libraries read, nobody else may change it, and
# the install writes the same tree.
add_test(NAME InstalledFolderHoldsWhatTheLibrariesRead
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-installed-folder ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
