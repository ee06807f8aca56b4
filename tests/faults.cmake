# Fault tests: the built binary run by tests/faults/faults.sh, one ctest
# entry per case. Unix only (FIFOs, signals, setsid).
if(UNIX)
  set(fault_cases
    full_device input_directory output_cannot_be_created output_is_input
    fifo_writer_stops_mid_record fifo_writer_stops_at_boundary fifo_slow_writer
    sigint_while_waiting sigterm_while_waiting sighup_while_waiting
    signal_waiting_for_writer signal_during_run
    stop_pairs_display_blocked ignored_stop_signals
    stdout_closed stdout_broken_pipe progress_every_number progress_file_every_number
    progress_before_waiting no_controlling_terminal
    odd_inputs long_line)
  foreach(case IN LISTS fault_cases)
    add_test(NAME faults.${case}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/faults/faults.sh $<TARGET_FILE:quorvel> ${case})
    set_tests_properties(faults.${case} PROPERTIES TIMEOUT 120 LABELS faults)
  endforeach()
endif()
