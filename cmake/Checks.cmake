# Checks of the code's shape: the layer rules of the includes and the one way JSON is parsed
# (tests), and one compile-only target per layer that includes every header (a clash or a header
# that does not compile on its own fails the build).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME layering COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/testing/checks/layering.py
                               ${PROJECT_SOURCE_DIR})
set_tests_properties(layering PROPERTIES TIMEOUT 60 LABELS checks)
add_test(NAME layering_rules COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/testing/checks/layering_test.py)
set_tests_properties(layering_rules PROPERTIES TIMEOUT 60 LABELS checks)
# Outside JSON text is parsed only by the bounded parser (tests and fuzz targets excepted).
add_test(NAME json_parse COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/testing/checks/json_parse.py
                                 ${PROJECT_SOURCE_DIR})
set_tests_properties(json_parse PROPERTIES TIMEOUT 60 LABELS checks)

orvi_check_headers(platform LIB orvi_platform DIRS platform)
orvi_check_headers(rtc LIB orvi_rtc DIRS media/rtc)
orvi_check_headers(realtime LIB orvi_realtime DIRS sdk media EXCLUDE "^media/rtc/")
orvi_check_headers(client LIB orvi_client DIRS foundation ui live app)
orvi_check_headers(testing LIB orvi_testing DIRS testing)

# An outside project uses the SDK both ways. With find_package, after an install, it builds the
# example program and runs it against the loopback services. With add_subdirectory, the check reads
# the build plan (only the linked libraries, through the consumer's ccache) and compiles the
# program's own sources against the embedded targets, without compiling the libraries again.
# Under a sanitizer preset the package check is not added: the installed libraries are
# instrumented, and the outside project links them without the sanitizer's runtime (undefined
# `__asan_…`, `__ubsan_…`, `__tsan_…`), as an outside project would; the default build runs it. The
# subdirectory check compiles the program's sources only, so it holds under every preset.
set(consumer_modes subdirectory package)
if(ORVI_SANITIZE)
  list(REMOVE_ITEM consumer_modes package)
endif()
foreach(mode ${consumer_modes})
  add_test(NAME consumer.${mode}
           COMMAND ${PROJECT_SOURCE_DIR}/testing/checks/consumer.sh ${mode} ${PROJECT_SOURCE_DIR}
                   ${PROJECT_BINARY_DIR} $<TARGET_FILE:orvi-loopback>)
  set_tests_properties(consumer.${mode} PROPERTIES TIMEOUT 300 LABELS checks)
endforeach()
