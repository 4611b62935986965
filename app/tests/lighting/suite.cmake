# The lighting pages' rules without a window: the effect table and the sub-mode memory, the
# colour model against cases computed with Python's colorsys (colour_cases.txt, written by
# gen_colour_cases.py beside it), the picker's fields, the white effect colour, the ambient
# light bar's writes and live picture.
quillon_app_test_suite(quillon_app_lighting_tests lighting)
if(TARGET quillon_app_lighting_tests)
  target_link_libraries(quillon_app_lighting_tests PRIVATE quillon_lighting)
  target_compile_definitions(quillon_app_lighting_tests PRIVATE
    QUILLON_COLOUR_CASES="${CMAKE_CURRENT_LIST_DIR}/colour_cases.txt")
endif()
