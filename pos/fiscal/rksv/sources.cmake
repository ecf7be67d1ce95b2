# The Austrian mode (RKSV) of pos_fiscal: signing chain, card checks, QR picture, zero receipts,
# DEP export. Included by pos/fiscal/CMakeLists.txt after pos_fiscal is defined.
find_package(nlohmann_json REQUIRED)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto) # the turnover counter's AES
pkg_check_modules(GCAB REQUIRED IMPORTED_TARGET libgcab-1.0)
target_sources(pos_fiscal PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RksvCardChecks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RksvChain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RksvDepExport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RksvFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RksvOutage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RksvQrCode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RksvZeroReceipts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SigningTool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Tdm_rksv.cpp)
target_include_directories(pos_fiscal PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(pos_fiscal PUBLIC Qt6::Gui Qt6::Sql PRIVATE nlohmann_json::nlohmann_json PkgConfig::GCAB
                      OpenSSL::Crypto)
