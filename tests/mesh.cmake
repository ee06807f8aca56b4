# The mesh outputs run through the built binary: early stops of every kind
# for each format (mesh/stops.sh), and the command line (mesh/options.sh).
# Each file is read back by mesh_decode. Unix only (FIFOs, signals, ulimit).
if(UNIX)
  set(mesh_dir ${CMAKE_CURRENT_SOURCE_DIR}/mesh)
  foreach(case IN ITEMS complete no_triangle bad_text read_failure write_failure signal)
    foreach(format IN ITEMS stl obj ply obj+weld ply+weld)
      add_test(NAME mesh_stops.${case}.${format}
               COMMAND bash ${mesh_dir}/stops.sh $<TARGET_FILE:quorvel> $<TARGET_FILE:mesh_decode_tool>
                       ${case} ${format})
      set_tests_properties(mesh_stops.${case}.${format} PROPERTIES TIMEOUT 120 LABELS mesh)
    endforeach()
  endforeach()
  foreach(case IN ITEMS help_and_version format_choice gnu_forms dash_names standard_input corner_values usage_errors pipe_output)
    add_test(NAME mesh_options.${case}
             COMMAND bash ${mesh_dir}/options.sh $<TARGET_FILE:quorvel> $<TARGET_FILE:mesh_decode_tool> ${case})
    set_tests_properties(mesh_options.${case} PROPERTIES TIMEOUT 120 LABELS mesh)
  endforeach()
endif()
