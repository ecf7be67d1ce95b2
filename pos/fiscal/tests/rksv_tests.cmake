# Tests of the Austrian mode. They run the built signing tool with a card in a temporary folder.
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
add_library(rksv_test_support STATIC RksvTestSupport.cpp)
target_link_libraries(rksv_test_support PUBLIC pos_fiscal pos_testing OpenSSL::Crypto)
target_compile_definitions(rksv_test_support PUBLIC
  ZV_SIGNING_TOOL="$<TARGET_FILE:ATrustRegistrierkasseExe>"
  TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
add_dependencies(rksv_test_support ATrustRegistrierkasseExe)

foreach(t chain startup receipts dep)
  zv_add_qt_test(tst_rksv_${t} SOURCES tst_rksv_${t}.cpp LIBS rksv_test_support)
endforeach()

# The Austrian mode booked through the sale's fiscal step (FiscalModes).
zv_add_qt_test(tst_fiscalmodes_rksv SOURCES tst_fiscalmodes_rksv.cpp LIBS rksv_test_support)
target_compile_definitions(tst_fiscalmodes_rksv PRIVATE ZV_REPORTS_DIR="${PROJECT_SOURCE_DIR}/delivery/Reports")

# The installation in the till (its windows come from the start-up library).
zv_add_qt_test(tst_fiscalinstallation SOURCES tst_fiscalinstallation.cpp LIBS rksv_test_support pos_startup_ui)
