# The key-map pages of both frames against the simulated keyboards, driven by QTest on the
# offscreen platform: drops on the main, Fn and gamepad layers, presets, layer switching and a
# refused write, checked on the keyboards' stored records and request logs. The program runs
# in a QApplication (widget_support).
quillon_app_sim_suite(quillon_app_keymap_pages_tests keymap_pages)
if(TARGET quillon_app_keymap_pages_tests)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  target_link_libraries(quillon_app_keymap_pages_tests PRIVATE quillon_app_widget_test_main
    quillon_screens Qt6::Test X11::Xtst X11::Xrandr)
endif()
