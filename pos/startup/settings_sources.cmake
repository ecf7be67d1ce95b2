# Settings, texts, languages and the country dialog (included by CMakeLists.txt).
set(ZV_STARTUP_CORE_SOURCES_SETTINGS
  MainWindowSettings.cpp TseCredentials.cpp VatRates.cpp Login.cpp
  LanguageFile.cpp Languages.cpp FirstStart.cpp)
set(ZV_STARTUP_UI_SOURCES_SETTINGS
  ui/SettingsPages.cpp ui/MaintenanceButtons.cpp ui/PrinterCatalog.cpp ui/IntroPage.cpp ui/Tfrm_land.cpp)
