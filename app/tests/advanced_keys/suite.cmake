# The advanced-key pages' rules over the library's own records: finding the bindings in key
# records, binding and restoring keys, the action grid's bits and geometry, the depth limits,
# the editors' value mappings, and the page's loads and write sequences on the simulated
# keyboards' request logs.
quillon_app_sim_suite(quillon_app_advanced_keys_tests advanced_keys)
if(TARGET quillon_app_advanced_keys_tests)
  target_link_libraries(quillon_app_advanced_keys_tests PRIVATE quillon_advanced_keys
    X11::Xtst X11::Xrandr)
endif()
