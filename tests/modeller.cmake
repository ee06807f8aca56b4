# Modeller checks: the converter's STL, OBJ and PLY files imported headless
# in Blender (and the STL read by admesh), every coordinate, texture
# coordinate and normal compared with exact values worked out apart from
# the converter. Labelled "modeller":
# ctest -L modeller runs them alone. Skipped without blender or admesh
# (Debian packages blender, admesh).
set(modeller_cases
  stl obj ply obj_weld ply_weld specials_stl specials_obj specials_ply admesh
  attributes_obj attributes_ply attributes_obj_weld attributes_ply_weld
  attributes_obj_no_normals attributes_obj_no_uv
  attributes_ply_weld_no_normals attributes_ply_weld_no_uv
  torus_obj torus_obj_weld torus_ply)
foreach(case IN LISTS modeller_cases)
  add_test(NAME modeller.${case}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/modeller/modeller.sh $<TARGET_FILE:quorvel> ${case})
  set_tests_properties(modeller.${case} PROPERTIES
    TIMEOUT 180 SKIP_RETURN_CODE 77 LABELS modeller)
endforeach()
