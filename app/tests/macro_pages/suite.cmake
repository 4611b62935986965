# The macro page of both frames driven by QTest over the simulated keyboards (six script
# slots each): add, record real input through the global capture (XTest on the private X
# server), edit a step, rename, save, assign the macro to a key on the key-map page, delete it,
# export and import back; the keyboards' slots, names and key records and save-all after each
# change on their request logs. The program runs in a QApplication (widget_support).
quillon_app_sim_suite(quillon_app_macro_pages_tests macro_pages)
if(TARGET quillon_app_macro_pages_tests)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  target_link_libraries(quillon_app_macro_pages_tests PRIVATE quillon_app_widget_test_main
    quillon_screens Qt6::Test X11::Xtst X11::Xrandr)
  set_property(TEST quillon_app_macro_pages_tests APPEND PROPERTY ENVIRONMENT "QUILLON_SIM_SCRIPT_SLOTS=6")
  # A capture refused by the display runs in a process of its own: the library keeps the first
  # capture that came up for the whole process.
  get_test_property(quillon_app_macro_pages_tests ENVIRONMENT macro_env)
  get_test_property(quillon_app_macro_pages_tests LABELS macro_labels)
  set_property(TEST quillon_app_macro_pages_tests APPEND PROPERTY ENVIRONMENT
    "GTEST_FILTER=-MacroCaptureRefused.*:*MacroPageFaults*:MacroPageFits.*:MacroPageTklParts.*")
  add_test(NAME quillon_app_macro_capture_refused_tests COMMAND quillon_app_macro_pages_tests
    --gtest_color=no --gtest_filter=MacroCaptureRefused.*)
  set_tests_properties(quillon_app_macro_capture_refused_tests PROPERTIES
    LABELS "${macro_labels}" TIMEOUT 120 FIXTURES_REQUIRED quillon_x_servers
    ENVIRONMENT "${macro_env}")
  set_property(TARGET quillon_app_macro_pages_tests APPEND PROPERTY QUILLON_EXTRA_TESTS
    quillon_app_macro_capture_refused_tests)
  # The page over keyboards with more script slots than a list shows (32).
  string(REPLACE "QUILLON_SIM_SCRIPT_SLOTS=6" "QUILLON_SIM_SCRIPT_SLOTS=32" many_slots_env "${macro_env}")
  add_test(NAME quillon_app_macro_page_faults_tests COMMAND quillon_app_macro_pages_tests
    --gtest_color=no --gtest_filter=*MacroPageFaults*:MacroPageFits.*:MacroPageTklParts.*)
  set_tests_properties(quillon_app_macro_page_faults_tests PROPERTIES
    LABELS "${macro_labels}" TIMEOUT 300 FIXTURES_REQUIRED quillon_x_servers
    ENVIRONMENT "${many_slots_env}")
  set_property(TARGET quillon_app_macro_pages_tests APPEND PROPERTY QUILLON_EXTRA_TESTS
    quillon_app_macro_page_faults_tests)
endif()
