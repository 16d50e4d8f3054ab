# Checks of the code's shape: the layer rules of the includes (a test), and one compile-only
# target per layer that includes every header (a clash or a header that does not compile on its
# own fails the build).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME layering COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/testing/checks/layering.py
                               ${PROJECT_SOURCE_DIR})
set_tests_properties(layering PROPERTIES TIMEOUT 60 LABELS checks)

orvi_check_headers(platform LIB orvi_platform DIRS platform)
orvi_check_headers(rtc LIB orvi_rtc DIRS media/rtc)
orvi_check_headers(realtime LIB orvi_realtime DIRS sdk media EXCLUDE "^media/rtc/")
orvi_check_headers(client LIB orvi_client DIRS foundation ui live app)
orvi_check_headers(testing LIB orvi_testing DIRS testing)

# An outside project builds with the SDK both ways (add_subdirectory, and find_package after an
# install) and runs against the loopback services. The add_subdirectory build compiles the SDK's
# libraries again; ccache (paths relative to the checkout) finds the objects of its previous run, in
# this clone or another. It runs alone, as its build uses every core.
foreach(mode subdirectory package)
  add_test(NAME consumer.${mode}
           COMMAND ${PROJECT_SOURCE_DIR}/testing/checks/consumer.sh ${mode} ${PROJECT_SOURCE_DIR}
                   ${PROJECT_BINARY_DIR} $<TARGET_FILE:orvi-loopback>)
endforeach()
set_tests_properties(consumer.package PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE LABELS checks)
set_tests_properties(consumer.subdirectory PROPERTIES TIMEOUT 1800 RUN_SERIAL TRUE LABELS checks)
