# The settings page of both frames driven by QTest over the simulated keyboards: the gamepad
# type and curve, the polling rate with its restart, power saving, the firmware tab's update
# start and the guide's links. The program runs in a QApplication (widget_support).
quillon_app_sim_suite(quillon_app_settings_pages_tests settings_pages)
if(TARGET quillon_app_settings_pages_tests)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  target_link_libraries(quillon_app_settings_pages_tests PRIVATE quillon_app_widget_test_main
    quillon_screens Qt6::Test X11::Xtst X11::Xrandr)
endif()
