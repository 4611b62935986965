# The macro pages' rules: the editor's step rules, the recorder's options, the number fields,
# the key sweep of a deleted macro, and the page's loads and changes on both simulated
# keyboards (with script slots: QUILLON_SIM_SCRIPT_SLOTS), checked on their stored records,
# names and request logs.
quillon_app_sim_suite(quillon_app_macros_tests macros)
if(TARGET quillon_app_macros_tests)
  target_link_libraries(quillon_app_macros_tests PRIVATE quillon_macros X11::Xtst X11::Xrandr)
  set_property(TEST quillon_app_macros_tests APPEND PROPERTY ENVIRONMENT "QUILLON_SIM_SCRIPT_SLOTS=6")
endif()
