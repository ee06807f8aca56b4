# The glTF outputs through the built binary (gltf/gltf.sh): every early
# stop of each kind, the values glTF cannot hold, the options, the buffer
# file beside a .gltf and the refusals. Each file is read back by
# mesh_decode and checked by the glTF validator (npm package
# gltf-validator, installed in gltf/ by "npm ci"); without node or the
# package the reader's checks still run and the test ends as skipped.
# Labelled "gltf": ctest -L gltf runs them alone. Unix only (FIFOs,
# signals, ulimit).
if(UNIX)
  set(gltf_dir ${CMAKE_CURRENT_SOURCE_DIR}/gltf)
  set(gltf_tests "")
  foreach(case IN ITEMS complete no_triangle bad_text read_failure write_failure signal)
    foreach(variant IN ITEMS glb gltf glb+weld gltf+weld)
      add_test(NAME gltf.stop_${case}.${variant}
               COMMAND bash ${gltf_dir}/gltf.sh $<TARGET_FILE:quorvel> $<TARGET_FILE:mesh_decode_tool>
                       stop_${case} ${variant})
      list(APPEND gltf_tests gltf.stop_${case}.${variant})
    endforeach()
  endforeach()
  foreach(case IN ITEMS specials example transformed buffer_names refusals pipe_output)
    add_test(NAME gltf.${case}
             COMMAND bash ${gltf_dir}/gltf.sh $<TARGET_FILE:quorvel> $<TARGET_FILE:mesh_decode_tool> ${case})
    list(APPEND gltf_tests gltf.${case})
  endforeach()
  set_tests_properties(${gltf_tests} PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77 LABELS gltf)
endif()
