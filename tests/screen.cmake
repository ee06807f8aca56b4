# Screen tests: the program in a detached tmux pane of a fixed size, its
# rows and cursor read back. Skipped when tmux is not installed.
set(screen_cases
  normal progress empty usage_none usage_one redirect narrow narrow_partial_40 narrow_partial_50 narrow_partial_80 tall
  bad_text read_error write_error term_dumb term_unset no_tty quiet stop_message
  pairs stop_mid_run many)
foreach(case IN LISTS screen_cases)
  add_test(NAME screen.${case}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/screen/screen.sh $<TARGET_FILE:quorvel> ${case})
  set_tests_properties(screen.${case} PROPERTIES
    TIMEOUT 60 SKIP_RETURN_CODE 77 LABELS screen)
endforeach()
