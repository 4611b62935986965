# The performance page of both frames driven by QTest over the simulated keyboards: keys
# selected, sliders dragged, values typed, switches toggled, a switch type chosen, keys
# calibrated, live travel followed; and what the keyboards then hold. The program runs in a
# QApplication (widget_support).
quillon_app_sim_suite(quillon_app_performance_pages_tests performance_pages)
if(TARGET quillon_app_performance_pages_tests)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  target_link_libraries(quillon_app_performance_pages_tests PRIVATE quillon_app_widget_test_main
    quillon_screens Qt6::Test X11::Xtst X11::Xrandr)
endif()
