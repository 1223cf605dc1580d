# skerrow_sign(FILE): signs FILE in place with Authenticode when the builder
# names a code-signing certificate (scripts/windows/sign.sh reads the
# SKERROW_SIGN_* variables); does nothing without one. A failure stops
# CPack, and with it the build.
function(skerrow_sign file)
    if("$ENV{SKERROW_SIGN_PKCS12}" STREQUAL "")
        return()
    endif()
    execute_process(COMMAND bash ${CPACK_SKERROW_SOURCE_DIR}/scripts/windows/sign.sh "${file}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        get_filename_component(name "${file}" NAME)
        message(FATAL_ERROR "Signing ${name} failed; no unsigned package is made when a certificate is given.")
    endif()
endfunction()
