# The settings pages' rules without a window: the response curve's units, padding, drag clamps
# and presets, the gamepad type and option bits, the polling-rate codes, the power-saving
# times, version lines, change-log blocks, links and the 60% menu's width.
quillon_app_test_suite(quillon_app_settings_tests settings)
if(TARGET quillon_app_settings_tests)
  target_link_libraries(quillon_app_settings_tests PRIVATE quillon_settings)
endif()
