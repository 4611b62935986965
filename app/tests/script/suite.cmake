# The macro script engine and the physical-key table.
quillon_app_test_suite(quillon_app_script_tests script)
if(TARGET quillon_app_script_tests)
  target_link_libraries(quillon_app_script_tests PRIVATE quillon_script)
  # The physical-key table is checked against the kernel's input event codes.
  find_file(QUILLON_INPUT_EVENT_CODES_H linux/input-event-codes.h REQUIRED)
  target_compile_definitions(quillon_app_script_tests PRIVATE
    QUILLON_INPUT_EVENT_CODES_H="${QUILLON_INPUT_EVENT_CODES_H}")
endif()
