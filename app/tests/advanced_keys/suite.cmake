# The advanced-key pages' rules over the library's own records: finding the bindings in key
# records, binding and restoring keys, the action grid's bits and geometry, the depth limits,
# the editors' value mappings, and the page's loads and write sequences on the simulated
# keyboards' request logs; a binding taken off its keys from the key-map page and from the
# advanced-key page alike.
quillon_app_sim_suite(quillon_app_advanced_keys_tests advanced_keys)
if(TARGET quillon_app_advanced_keys_tests)
  target_link_libraries(quillon_app_advanced_keys_tests PRIVATE quillon_advanced_keys quillon_keymap
    X11::Xtst X11::Xrandr)
endif()
