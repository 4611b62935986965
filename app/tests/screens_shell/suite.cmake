# The application's windows over the simulated keyboards (TKL keyboard 0, 60% keyboard 1):
# start-up's first window, the welcome page's routing to each frame, profile switches, the
# enlarge tip, the theme button, backups through the frames and the update banner against a
# loopback feed, the work held back until a window's first frame, and which presses the screens'
# painted buttons take and what their clicks report, driven by QTest on the offscreen platform. The program runs in a QApplication (widget_support).
quillon_app_sim_suite(quillon_app_screens_shell_tests screens_shell)
if(TARGET quillon_app_screens_shell_tests)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  target_link_libraries(quillon_app_screens_shell_tests PRIVATE quillon_app_widget_test_main
    quillon_screens Qt6::Test X11::Xtst X11::Xrandr)
endif()
