if(NOT EXISTS ${PROJECT_SOURCE_DIR}/platform/tse/CMakeLists.txt)
  return()
endif()
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)

# A stand-in library with fewer entry points and chosen information, built as libWormAPI.so of its own.
add_library(wormapi_stub MODULE wormapi_stub.cpp)
target_include_directories(wormapi_stub PRIVATE ${PROJECT_SOURCE_DIR}/platform/tse)
set_target_properties(wormapi_stub PROPERTIES OUTPUT_NAME WormAPI PREFIX lib
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/stub AUTOMOC OFF)

# The tests load the software TSE built from platform/tse and the stand-in by file.
foreach(t tst_tsedriver tst_kassensichvflow tst_fiscalmodes_tse tst_tsearchiveexport)
  zv_add_qt_test(${t} SOURCES ${t}.cpp TseFixture.h LIBS pos_fiscal OpenSSL::Crypto)
  target_compile_definitions(${t} PRIVATE ZV_WORMAPI="$<TARGET_FILE:WormAPI>"
                                          ZV_WORMAPI_STUB="$<TARGET_FILE:wormapi_stub>")
  add_dependencies(${t} WormAPI wormapi_stub)
endforeach()

# The German receipt's QR code is drawn by the qrcode wrapper and the picture converter.
target_compile_definitions(tst_fiscalmodes_tse PRIVATE ZV_QRCODE="${PROJECT_BINARY_DIR}/platform/qrcode/qrcode"
                                                       ZV_VEXAPICCMD="$<TARGET_FILE:vexapiccmd>")
add_dependencies(tst_fiscalmodes_tse vexapiccmd)

# The TSE page and the installation in the till's windows.
zv_add_qt_test(tst_fiscalpages_tse SOURCES tst_fiscalpages_tse.cpp TseFixture.h LIBS pos_startup_ui pos_testing)
target_compile_definitions(tst_fiscalpages_tse PRIVATE ZV_WORMAPI="$<TARGET_FILE:WormAPI>")
add_dependencies(tst_fiscalpages_tse WormAPI)
