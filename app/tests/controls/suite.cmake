# The shared controls: value rules, slider geometry, tooltip placement and delays, rolling-text
# decisions over a made-up measurer, drop-down rows, the menu's close routes, the number field,
# the gamepad testers' event tables and the key capturer, driven by QTest on the offscreen
# platform. The program runs in a QApplication (widget_support).
quillon_app_test_suite(quillon_app_controls_tests controls)
if(TARGET quillon_app_controls_tests)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  target_link_libraries(quillon_app_controls_tests PRIVATE quillon_app_widget_test_main
    quillon_ui_toolkit Qt6::Test)
endif()
