# Safe with the user's files (safe/safe.sh): standard output as the output,
# the replace of an existing output, every early end with and without one,
# the copy over an output written in place, a closed pipe, links and folders, size limits, quiet
# runs, strict reading. Unix only (FIFOs, signals, ulimit, setpriv).
if(UNIX)
  foreach(case IN ITEMS standard_output standard_output_refused existing_kept piped_copy
                        early_ends_raw early_ends_stl early_ends_obj early_ends_ply
                        early_ends_glb early_ends_gltf copied_in_place closed_pipe
                        links_and_folders read_only_folder no_leftover
                        size_limit quiet strict extra_names)
    add_test(NAME safe.${case}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/safe/safe.sh $<TARGET_FILE:quorvel>
                     $<TARGET_FILE:mesh_decode_tool> ${CMAKE_CURRENT_SOURCE_DIR}/fixtures ${case})
    set_tests_properties(safe.${case} PROPERTIES TIMEOUT 120 LABELS safe)
  endforeach()
endif()
