# Modeller checks: the converter's STL, OBJ, PLY and GLB files imported headless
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
  torus_obj torus_obj_weld torus_ply
  mirror_obj mirror_obj_weld glb glb_weld specials_glb)
foreach(case IN LISTS modeller_cases)
  add_test(NAME modeller.${case}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/modeller/modeller.sh $<TARGET_FILE:quorvel> ${case})
  set_tests_properties(modeller.${case} PROPERTIES
    TIMEOUT 180 SKIP_RETURN_CODE 77 LABELS modeller)
endforeach()

# The Blender add-on (modeller/addon.sh): the zip that the build makes,
# installed in a scratch user folder of headless Blender, TRIANGLE files
# imported through it. Also labelled "modeller"; skipped without blender.
foreach(case IN ITEMS torus several bad_text converter options unregister)
  add_test(NAME modeller.addon_${case}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/modeller/addon.sh ${PROJECT_BINARY_DIR}/quorvel-blender.zip ${case})
  set_tests_properties(modeller.addon_${case} PROPERTIES
    TIMEOUT 180 SKIP_RETURN_CODE 77 LABELS modeller)
endforeach()
