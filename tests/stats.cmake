# The --stats report of meshes with known figures (stats/meshes.py) against
# the test's own exact figures and against Open3D, VTK and admesh reading
# the converter's PLY and STL files (stats/stats_check.py). Labelled
# "stats"; skipped when none of the readers is installed (Debian packages
# python3-open3d, python3-vtk9, admesh). Debian's Python modules are those
# of /usr/bin/python3, which is taken when it is there.
find_program(stats_python NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT stats_python)
  find_program(stats_python NAMES python3)
endif()
if(stats_python)
  foreach(case IN ITEMS torus grid flipped fin degenerate nonfinite two_tori)
    add_test(NAME stats.${case}
             COMMAND ${stats_python} ${CMAKE_CURRENT_SOURCE_DIR}/stats/stats_check.py $<TARGET_FILE:quorvel> ${case})
    set_tests_properties(stats.${case} PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77 LABELS stats)
  endforeach()
endif()
