# The DSFinV-K export of the German mode: the files of a period's closed receipts and their index.xml.
# Included by pos/fiscal/CMakeLists.txt after pos_fiscal is defined.
target_sources(pos_fiscal PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DsfinvkCashMovements.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DsfinvkExport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DsfinvkFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DsfinvkLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DsfinvkWriter.cpp)
target_include_directories(pos_fiscal PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# The taxonomy's column table and the GDPdU DTD travel inside the program.
qt_add_resources(pos_fiscal dsfinvk PREFIX /dsfinvk BASE ${CMAKE_CURRENT_LIST_DIR}
  FILES ${CMAKE_CURRENT_LIST_DIR}/columns.tsv ${CMAKE_CURRENT_LIST_DIR}/gdpdu-01-09-2004.dtd)
