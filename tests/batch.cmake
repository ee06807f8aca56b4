# Many files in one run (batch/batch.sh): every format against single runs,
# the status rule, output names, refusals, quiet runs, a stop, and the
# README's recipe with GNU parallel. Unix only (FIFOs, signals).
if(UNIX)
  foreach(case IN ITEMS formats status_rule unreadable names refusals quiet stop stop_twice parallel)
    add_test(NAME batch.${case}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/batch/batch.sh $<TARGET_FILE:quorvel>
                     $<TARGET_FILE:mesh_decode_tool> ${CMAKE_CURRENT_SOURCE_DIR}/fixtures
                     ${PROJECT_SOURCE_DIR}/README.md ${case})
    set_tests_properties(batch.${case} PROPERTIES TIMEOUT 180 LABELS batch)
  endforeach()
endif()

# The batch display on a real terminal, by the screen tests' frame.
foreach(case IN ITEMS batch batch_progress)
  add_test(NAME screen.${case}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/screen/screen.sh $<TARGET_FILE:quorvel> ${case})
  set_tests_properties(screen.${case} PROPERTIES
    TIMEOUT 60 SKIP_RETURN_CODE 77 LABELS "screen;batch")
endforeach()
