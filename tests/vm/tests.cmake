# The booted Debian (label vm): zed's package installed in a Debian 12 guest that QEMU boots
# with systemd as PID 1, its ttyS1 wired to a pseudo-terminal where the test's own modem
# plays (tests/vm/vm_test.py). It installs the package $ZED_VM_DEB names: scripts/test runs it
# (ctest --preset vm) after scripts/package has made one.
add_library(zed_vm_modem_lines MODULE ${CMAKE_CURRENT_LIST_DIR}/modem_lines.cpp)
target_link_libraries(zed_vm_modem_lines PRIVATE ${CMAKE_DL_LIBS} zed_warnings)

add_test(NAME vm_debian
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/run $<TARGET_FILE:zed_vm_modem_lines>
                 ${PROJECT_SOURCE_DIR}/debian/README.Debian ${CMAKE_CURRENT_BINARY_DIR}/vm_run)
set_tests_properties(vm_debian PROPERTIES LABELS vm TIMEOUT 1800 RUN_SERIAL TRUE
                     SKIP_REGULAR_EXPRESSION "SKIP: ")
