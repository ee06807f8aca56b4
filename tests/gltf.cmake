# The glTF outputs through the built binary (gltf/gltf.sh): every early
# stop of each kind, the values glTF cannot hold, the options, the buffer
# file beside a .gltf and the refusals. Each file is read back by
# mesh_decode and checked by the glTF validator (npm package
# gltf-validator, the version gltf/package-lock.json pins), which the test
# gltf.validator_install installs with "npm ci" into the build folder
# before the others run. Without node and npm, or when the install fails,
# that test fails and says how to install them; so does every glTF test,
# after the reader's checks. Labelled "gltf": ctest -L gltf runs them
# alone. Unix only (FIFOs, signals, ulimit).
if(UNIX)
  set(gltf_dir ${CMAKE_CURRENT_SOURCE_DIR}/gltf)
  set(gltf_validator ${CMAKE_CURRENT_BINARY_DIR}/gltf-validator)
  add_test(NAME gltf.validator_install COMMAND bash ${gltf_dir}/install_validator.sh ${gltf_validator})
  set_tests_properties(gltf.validator_install PROPERTIES
    FIXTURES_SETUP gltf_validator TIMEOUT 300 LABELS gltf)

  set(gltf_tests "")
  foreach(case IN ITEMS complete no_triangle bad_text read_failure write_failure signal)
    foreach(variant IN ITEMS glb gltf glb+weld gltf+weld)
      add_test(NAME gltf.stop_${case}.${variant}
               COMMAND bash ${gltf_dir}/gltf.sh $<TARGET_FILE:quorvel> $<TARGET_FILE:mesh_decode_tool>
                       stop_${case} ${variant})
      list(APPEND gltf_tests gltf.stop_${case}.${variant})
    endforeach()
  endforeach()
  foreach(case IN ITEMS specials example transformed buffer_names names refusals pipe_output)
    add_test(NAME gltf.${case}
             COMMAND bash ${gltf_dir}/gltf.sh $<TARGET_FILE:quorvel> $<TARGET_FILE:mesh_decode_tool> ${case})
    list(APPEND gltf_tests gltf.${case})
  endforeach()
  set_tests_properties(${gltf_tests} PROPERTIES
    TIMEOUT 120 LABELS gltf FIXTURES_REQUIRED gltf_validator
    ENVIRONMENT GLTF_VALIDATOR=${gltf_validator}/node_modules/gltf-validator)
endif()
