# Texts: the text tables of every locale, locale resolution, the run-time texts of the
# translation service (over the loopback HTTP server) and the coverage of every text by the
# toolkit's locale fonts (quillon_ui_fonts).
# The program has its own main (a QGuiApplication, for the font database).
quillon_app_test_suite(quillon_app_l10n_tests l10n)
if(TARGET quillon_app_l10n_tests)
  target_link_libraries(quillon_app_l10n_tests PRIVATE quillon_l10n quillon_ui_fonts)
  target_compile_definitions(quillon_app_l10n_tests PRIVATE
    QUILLON_L10N_TEXTS_DIR="${PROJECT_SOURCE_DIR}/app/src/logic/l10n/texts")
endif()

# The build-time check of the text files, run over broken copies.
add_test(NAME quillon_app_l10n_generator
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/gen_texts_test.py
    ${PROJECT_SOURCE_DIR}/app/src/logic/l10n/gen_texts.py
    ${PROJECT_SOURCE_DIR}/app/src/logic/l10n/texts/app_en.arb)
set_tests_properties(quillon_app_l10n_generator PROPERTIES LABELS "app;l10n" TIMEOUT 60)
