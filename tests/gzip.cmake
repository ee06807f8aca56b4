# gzip-compressed input through the built binary (gzip/gzip.sh, the gzip
# tool compressing): the same bytes as the plain input in every format,
# members, standard input, damage, messages, a read failure and a stop
# while waiting. Labelled "gzip". Unix only (FIFOs, signals).
if(UNIX)
  foreach(case IN ITEMS example standard_input members damaged bad_text read_failure stopped_waiting)
    add_test(NAME gzip.${case}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/gzip/gzip.sh $<TARGET_FILE:quorvel> ${case})
    set_tests_properties(gzip.${case} PROPERTIES TIMEOUT 120 LABELS gzip)
  endforeach()
endif()
