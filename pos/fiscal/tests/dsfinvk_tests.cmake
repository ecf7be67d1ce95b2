# The DSFinV-K export over receipts written and closed as the closing's tests write them.
zv_add_qt_test(tst_dsfinvk SOURCES tst_dsfinvk.cpp LIBS pos_fiscal)
target_compile_definitions(tst_dsfinvk PRIVATE ZV_REPORTS_DIR="${PROJECT_SOURCE_DIR}/delivery/Reports")
target_include_directories(tst_dsfinvk PRIVATE ${PROJECT_SOURCE_DIR}/pos/closing/tests
                           ${PROJECT_SOURCE_DIR}/pos/reports/tests)
