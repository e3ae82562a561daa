# Converts every table of the bundled catalogue as the database server does
# and has xmllint validate each converted table against the catalogue's schema.
# -DCONVERT=<converter program> -DCATALOGUE=<catalogue folder> -DOUT=<scratch folder>
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CONVERT} ${CATALOGUE} ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "conversion of the catalogue failed")
endif()
find_program(XMLLINT xmllint)
if(NOT XMLLINT)
  message(FATAL_ERROR "xmllint not found (Debian package libxml2-utils)")
endif()
file(GLOB tables ${OUT}/*.xml)
list(LENGTH tables count)
if(NOT count EQUAL 17)
  message(FATAL_ERROR "expected 17 converted tables, found ${count}")
endif()
foreach(t IN LISTS tables)
  execute_process(COMMAND ${XMLLINT} --noout --nonet --schema ${CATALOGUE}/PQ_ZV7_HWDB.xsd ${t}
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${t} does not validate:\n${errors}")
  endif()
endforeach()
