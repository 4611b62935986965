# The application as a user drives it: the root window and both frames on Qt's xcb platform
# under the fixture's private Xvfb, against the simulated keyboards, with real pointer (and
# numpad) input through XTest, checked on what the window shows and on the keyboards' records
# and request logs. The program has its own main: the X server is up before the QApplication
# connects to it. Without Xvfb every case is skipped.
#
# The AddressSanitizer run takes it with the other "app" suites; it is not one of the threaded
# suites of the thread sanitizer's run.
quillon_app_sim_suite(quillon_app_window_tests window)
if(TARGET quillon_app_window_tests)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  target_link_libraries(quillon_app_window_tests PRIVATE quillon_ui_toolkit quillon_screens
    Qt6::Test X11::Xtst X11::Xrandr)
  set_tests_properties(quillon_app_window_tests PROPERTIES LABELS "app;window" TIMEOUT 600)
  # Script slots for the macro page's walk (more than its list shows).
  set_property(TEST quillon_app_window_tests APPEND PROPERTY ENVIRONMENT "QUILLON_SIM_SCRIPT_SLOTS=32")
  # The double click on the macro page's Delete over keyboards with eight script slots.
  get_test_property(quillon_app_window_tests ENVIRONMENT window_env)
  get_test_property(quillon_app_window_tests LABELS window_labels)
  get_test_property(quillon_app_window_tests FIXTURES_REQUIRED window_fixtures)
  string(REPLACE "QUILLON_SIM_SCRIPT_SLOTS=32" "QUILLON_SIM_SCRIPT_SLOTS=8" eight_slots_env "${window_env}")
  add_test(NAME quillon_app_window_eight_slots_tests COMMAND quillon_app_window_tests
    --gtest_color=no --gtest_filter=*DoubleClickActsOnce.DeleteDeletesOneMacro*)
  set_tests_properties(quillon_app_window_eight_slots_tests PROPERTIES
    LABELS "${window_labels}" TIMEOUT 300 FIXTURES_REQUIRED "${window_fixtures}"
    ENVIRONMENT "${eight_slots_env}")
  set_property(TARGET quillon_app_window_tests APPEND PROPERTY QUILLON_EXTRA_TESTS
    quillon_app_window_eight_slots_tests)
endif()
