# The screen toolkit: themes and their interpolation, the injectable clock, the overlay stack
# and its overlays, the enlarge-window tip's size rule and the in-window drag and drop, driven
# by QTest events on the offscreen platform. The program runs in a QApplication
# (widget_support).
quillon_app_test_suite(quillon_app_ui_tests ui)
if(TARGET quillon_app_ui_tests)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  target_link_libraries(quillon_app_ui_tests PRIVATE quillon_app_widget_test_main
    quillon_ui_toolkit Qt6::Test)
endif()
