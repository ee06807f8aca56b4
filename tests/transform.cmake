# --axes and --scale through the built binary (transform/transform_check.py):
# every format through a table of mappings, the products of many values and
# factors, glTF's left-out triangles, the identity and the refused values,
# each file read back by mesh_decode and checked against the test's own
# exact transform (Python's fractions). Labelled "transform": ctest -L
# transform runs them alone. Unix only, like the other shell suites.
if(UNIX)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  foreach(case IN ITEMS raw stl obj ply glb gltf obj_weld ply_weld glb_weld
                        scale left_out identity refusals)
    add_test(NAME transform.${case}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/transform/transform_check.py
                     $<TARGET_FILE:quorvel> $<TARGET_FILE:mesh_decode_tool> ${case})
    set_tests_properties(transform.${case} PROPERTIES TIMEOUT 300 LABELS transform)
  endforeach()
endif()
