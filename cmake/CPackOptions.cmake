# Read by CPack for each generator: the packages share one base name, and
# the installer says what it is.
if(CPACK_GENERATOR STREQUAL "NSIS")
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
endif()
# The archive runs portable: the file "portable" beside skerrow.exe keeps its
# log and settings in bin\data\ (services/DataFolder.cpp). Only the archive
# holds it; the installed program uses the user's application data folder.
if(CPACK_GENERATOR STREQUAL "ZIP")
    list(APPEND CPACK_INSTALLED_DIRECTORIES "${CPACK_SKERROW_SOURCE_DIR}/res/windows/portable" bin)
endif()
