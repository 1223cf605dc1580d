# What `cmake --install` puts where, and the packages CPack makes of it.
# Only the program is installed: the tools and the tests stay in the build
# folder for developers.
include(GNUInstallDirs)

install(TARGETS skerrow RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# On Windows the program carries what it loads: the Qt libraries beside it,
# the plugins in the folders Qt looks for beside it (the platform, the style
# and the reader of its ICO icon), and the MinGW runtime libraries. The Qt
# built by scripts/windows/qt.sh has no windeployqt (that is in qttools), and
# the list is short.
if(WIN32)
    # Named with the version: Qt 5's versionless targets are interface
    # libraries, which have no file, and plugins have no versionless names.
    foreach(module Core Gui Widgets Network)
        install(FILES $<TARGET_FILE:Qt${SKERROW_QT_MAJOR}::${module}> DESTINATION ${CMAKE_INSTALL_BINDIR})
    endforeach()
    install(FILES $<TARGET_FILE:Qt${SKERROW_QT_MAJOR}::QWindowsIntegrationPlugin> DESTINATION ${CMAKE_INSTALL_BINDIR}/platforms)
    install(FILES $<TARGET_FILE:Qt${SKERROW_QT_MAJOR}::QWindowsVistaStylePlugin> DESTINATION ${CMAKE_INSTALL_BINDIR}/styles)
    install(FILES $<TARGET_FILE:Qt${SKERROW_QT_MAJOR}::QICOPlugin> DESTINATION ${CMAKE_INSTALL_BINDIR}/imageformats)
    # For the archive, which has no installer to add the firewall rule.
    install(FILES ${PROJECT_SOURCE_DIR}/res/windows/README.txt DESTINATION .)
    if(MINGW)
        foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
            execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                            OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
            if(NOT EXISTS "${path}")
                message(FATAL_ERROR "MinGW runtime library ${dll} not found")
            endif()
            install(FILES "${path}" DESTINATION ${CMAKE_INSTALL_BINDIR})
        endforeach()
    endif()
endif()

# The menu entry and its icons follow the freedesktop.org layout, which
# Windows and macOS have no use for.
if(UNIX AND NOT APPLE)
    install(FILES ${PROJECT_SOURCE_DIR}/res/skerrow.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/res/hicolor
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
            FILES_MATCHING PATTERN "skerrow.png")
endif()

set(CPACK_PACKAGE_NAME skerrow)
set(CPACK_PACKAGE_VENDOR "Ostrel Engineering")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Ostrel Engineering")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Finds Ostrel Engineering network devices and changes their addresses")
# Debian wants the long description in lines of at most 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Skerrow searches every local IPv4 network of the PC for Ostrel Engineering"
    "devices of four families (old UDP protocol, new UDP protocol, Torvane,"
    "OstrelDevs), lists every reply, and changes the network settings of"
    "Torvane and OstrelDevs devices.")
# The release build keeps its debug information for the developer who built
# it; the packaged program leaves it out.
set(CPACK_STRIP_FILES ON)

if(UNIX AND NOT APPLE)
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_PACKAGE_NAME skerrow)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Ostrel Engineering")
    set(CPACK_DEBIAN_PACKAGE_SECTION net)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # Depends comes from the libraries the program links (dpkg-shlibdeps).
    # The Qt plugins it loads at run time, the ICO image reader for the window
    # icon and the platform plugins, are part of libqt5gui5, which that list
    # already holds.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # Opening a device's web page hands the address to xdg-open where it is
    # installed.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
elseif(WIN32)
    # An installer, a portable archive and a Windows Installer package of the
    # same files: skerrow-<version>-win64-setup.exe, skerrow-<version>-win64.zip
    # and skerrow-<version>-win64.msi (the installer's name is set in
    # cmake/CPackOptions.cmake, the MSI is made by cmake/MsiPackage.cmake
    # through CPack's External generator, which also leaves
    # skerrow-<version>-win64.json, its description of the package).
    set(CPACK_GENERATOR NSIS ZIP External)
    set(CPACK_EXTERNAL_ENABLE_STAGING ON)
    set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/MsiPackage.cmake)
    # Never to change: by it a newer MSI finds and replaces an older one.
    set(CPACK_SKERROW_MSI_UPGRADE_CODE 5d2560ef-6835-4710-a5fc-409a8620f30f)
    set(CPACK_SKERROW_SOURCE_DIR ${PROJECT_SOURCE_DIR})
    # skerrow.exe is signed as soon as it is staged, the setup and the MSI
    # once made, when a certificate is given (scripts/windows/sign.sh).
    set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/SignStaged.cmake)
    set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/SignPackages.cmake)
    set(CPACK_PACKAGE_FILE_NAME skerrow-${PROJECT_VERSION}-win64)
    set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackOptions.cmake)
    set(CPACK_PACKAGE_INSTALL_DIRECTORY Skerrow)
    set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Skerrow)
    # A 64-bit program: a 64-bit installer, into the 64-bit Program Files,
    # listed in the 64-bit registry view.
    set(CPACK_NSIS_DEFINES "Target amd64-unicode")
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
    set(CPACK_NSIS_PACKAGE_NAME Skerrow)
    set(CPACK_NSIS_DISPLAY_NAME Skerrow)
    set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/res/Logo.ico)
    set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/res/Logo.ico)
    # The values reach the installer script as they are written here; without
    # this CPack reads them once more as CMake code, and the backslash of a
    # Windows path starts an escape sequence.
    set(CPACK_VERBATIM_VARIABLES ON)
    # The icon beside the entry in the list of installed programs.
    set(CPACK_NSIS_INSTALLED_ICON_NAME "${CMAKE_INSTALL_BINDIR}\\skerrow.exe")
    # The Start-menu entry; its icon is the one in skerrow.exe (res/skerrow.rc).
    set(CPACK_PACKAGE_EXECUTABLES skerrow Skerrow)
    set(CPACK_NSIS_EXECUTABLES_DIRECTORY ${CMAKE_INSTALL_BINDIR})
    set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
    set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
    include(${CMAKE_CURRENT_LIST_DIR}/NsisFirewall.cmake)
    set(CPACK_SKERROW_FIREWALL_RULE_NAME ${SKERROW_FIREWALL_RULE_NAME})
    set(CPACK_SKERROW_FIREWALL_CHOICE ${SKERROW_FIREWALL_CHOICE})
else()
    set(CPACK_GENERATOR ZIP)
endif()

include(CPack)
