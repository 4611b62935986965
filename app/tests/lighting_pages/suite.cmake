# The lighting page of both frames driven by QTest over the simulated keyboards: effects,
# sliders, the picker, typed colours, profile and indicator colours and the light bar, and
# what the keyboards then hold. The program runs in a QApplication (widget_support).
quillon_app_sim_suite(quillon_app_lighting_pages_tests lighting_pages)
if(TARGET quillon_app_lighting_pages_tests)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  target_link_libraries(quillon_app_lighting_pages_tests PRIVATE quillon_app_widget_test_main
    quillon_screens Qt6::Test X11::Xtst X11::Xrandr)
endif()
