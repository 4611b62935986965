# The firmware update page: its decisions without a window, its views and buttons driven by
# QTest on the offscreen platform against a scripted bootloader, and a whole update against
# the simulated build's bootloader. The program runs in a QApplication (widget_support).
quillon_app_sim_suite(quillon_app_update_page_tests update_page)
if(TARGET quillon_app_update_page_tests)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  # The simulated build's fixture brings the private X server's client along.
  target_link_libraries(quillon_app_update_page_tests PRIVATE quillon_app_widget_test_main
    quillon_screens Qt6::Test X11::Xtst X11::Xrandr)
endif()
