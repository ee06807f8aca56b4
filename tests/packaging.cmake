# Installation, manual page and import checks (scripts in packaging/; the
# import checks for the raw file and for each mesh format, and every value
# of OBJ and PLY as assimp reads them), all
# labelled "packaging": ctest -L packaging runs them alone. The import check
# is skipped without assimp (Debian package assimp-utils).
set(packaging_dir ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(example ${PROJECT_SOURCE_DIR}/examples/torus.tri)

add_test(NAME packaging_manpage COMMAND sh ${packaging_dir}/manpage.sh ${PROJECT_SOURCE_DIR}/man/quorvel.1)
add_test(NAME packaging_install
         COMMAND sh ${packaging_dir}/install.sh ${PROJECT_BINARY_DIR} $<TARGET_FILE:quorvel> ${example})
add_test(NAME packaging_assimp COMMAND sh ${packaging_dir}/assimp.sh $<TARGET_FILE:quorvel> ${example})
add_test(NAME packaging_assimp_mesh COMMAND sh ${packaging_dir}/assimp_mesh.sh $<TARGET_FILE:quorvel> ${example})
add_test(NAME packaging_assimp_values COMMAND sh ${packaging_dir}/assimp_values.sh $<TARGET_FILE:quorvel> ${example})

set_tests_properties(packaging_manpage packaging_install packaging_assimp packaging_assimp_mesh
                     packaging_assimp_values PROPERTIES LABELS packaging)
set_tests_properties(packaging_assimp packaging_assimp_mesh packaging_assimp_values PROPERTIES SKIP_RETURN_CODE 77)
