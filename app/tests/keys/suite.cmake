# The key codes, key-data conversion, layouts, default maps and remap presets, over hand-made
# records (keys/records.h).
quillon_app_test_suite(quillon_app_keys_tests keys)
if(TARGET quillon_app_keys_tests)
  target_link_libraries(quillon_app_keys_tests PRIVATE quillon_keys)
endif()
