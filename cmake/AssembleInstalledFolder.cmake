# Script mode: builds the installed folder DEST anew from MANIFEST (lines of
# "mode|folder|source"), beside it first, so that no file of an earlier
# build stays in it and it is never half made.
file(STRINGS ${MANIFEST} lines)
set(part ${DEST}.part)
file(REMOVE_RECURSE ${part})
file(MAKE_DIRECTORY ${part})
foreach(line IN LISTS lines)
  string(REPLACE "|" ";" fields "${line}")
  list(GET fields 0 mode)
  list(GET fields 1 folder)
  list(GET fields 2 source)
  if(mode STREQUAL "755")
    set(permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    set(permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  file(MAKE_DIRECTORY ${part}/${folder})
  file(COPY ${source} DESTINATION ${part}/${folder} FILE_PERMISSIONS ${permissions})
endforeach()
# Folders are made under the builder's umask; the libraries refuse a folder
# that others may change.
file(GLOB_RECURSE folders LIST_DIRECTORIES true ${part}/*)
foreach(entry IN LISTS folders ITEMS ${part})
  if(IS_DIRECTORY ${entry})
    file(CHMOD ${entry} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
         WORLD_EXECUTE)
  endif()
endforeach()
file(REMOVE_RECURSE ${DEST})
file(RENAME ${part} ${DEST})
