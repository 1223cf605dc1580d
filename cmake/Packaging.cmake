# What `cmake --install` puts where, and the packages CPack makes of it.
# Only the program is installed: the tools and the tests stay in the build
# folder for developers.
include(GNUInstallDirs)

install(TARGETS skerrow RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# On Windows the Qt libraries and plugins go beside the program, copied there
# by Qt's own deployment tool.
if(WIN32)
    get_target_property(SKERROW_QMAKE Qt5::qmake IMPORTED_LOCATION)
    get_filename_component(SKERROW_QT_BIN "${SKERROW_QMAKE}" DIRECTORY)
    find_program(SKERROW_WINDEPLOYQT windeployqt HINTS "${SKERROW_QT_BIN}")
    if(SKERROW_WINDEPLOYQT)
        install(CODE "execute_process(COMMAND \"${SKERROW_WINDEPLOYQT}\" --no-translations --no-compiler-runtime
                      \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/skerrow.exe\" RESULT_VARIABLE deployed)
                      if(NOT deployed EQUAL 0)
                          message(FATAL_ERROR \"windeployqt failed: \${deployed}\")
                      endif()")
    else()
        message(WARNING "windeployqt not found: the installed program will need Qt on the PATH")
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
else()
    # Elsewhere a plain archive of the install tree, without the Qt libraries
    # and plugins, which windeployqt would have to add.
    set(CPACK_GENERATOR ZIP)
endif()

include(CPack)
