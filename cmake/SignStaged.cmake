# Run by CPack for each package once the install tree is staged: the program
# itself is signed before it goes into the setup, the archive and the MSI.
include(${CPACK_SKERROW_SOURCE_DIR}/cmake/Authenticode.cmake)
skerrow_sign(${CPACK_TEMPORARY_INSTALL_DIRECTORY}/bin/skerrow.exe)
