# The key-map page's rules without a window: the drawn keyboard's geometry, selection, styles
# and captions, the special-key bytes, the keymap handler over a recording device double
# (hand-made records of keys/records.h) and the serial loading passes.
quillon_app_test_suite(quillon_app_keymap_tests keymap)
if(TARGET quillon_app_keymap_tests)
  target_link_libraries(quillon_app_keymap_tests PRIVATE quillon_keymap)
endif()
