# Run by CPack once a package is made: the setup is signed (the archive is
# not signable; the MSI is signed where it is made, cmake/MsiPackage.cmake).
include(${CPACK_SKERROW_SOURCE_DIR}/cmake/Authenticode.cmake)
foreach(package ${CPACK_PACKAGE_FILES})
    if(package MATCHES "-setup\\.exe$")
        skerrow_sign(${package})
    endif()
endforeach()
