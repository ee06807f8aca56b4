# Modeller checks: the converter's STL, OBJ, PLY and GLB files imported headless
# in Blender (and the STL read by admesh), every coordinate compared with
# exact values worked out apart from the converter. Labelled "modeller":
# ctest -L modeller runs them alone. Skipped without blender or admesh
# (Debian packages blender, admesh).
set(modeller_cases
  stl obj ply obj_weld ply_weld specials_stl specials_obj specials_ply admesh
  glb glb_weld specials_glb)
foreach(case IN LISTS modeller_cases)
  add_test(NAME modeller.${case}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/modeller/modeller.sh $<TARGET_FILE:quorvel> ${case})
  set_tests_properties(modeller.${case} PROPERTIES
    TIMEOUT 180 SKIP_RETURN_CODE 77 LABELS modeller)
endforeach()
