# Makes skerrow-<version>-win64.msi: run by CPack's External generator once it
# has staged the install tree, with the variables of CPackConfig.cmake.
# Debian has no WiX; wixl (msitools) compiles cmake/skerrow.wxs.in, and
# msibuild then amends what wixl cannot express (see the comments below).
# The staged skerrow.exe is signed already (cmake/SignStaged.cmake); the
# package is signed here, when a certificate is given.
find_program(WIXL wixl)
find_program(MSIBUILD msibuild)
if(NOT WIXL OR NOT MSIBUILD)
    message(FATAL_ERROR "wixl and msibuild (Debian packages wixl and msitools) are needed for the MSI package")
endif()

set(stage ${CPACK_TEMPORARY_DIRECTORY})
set(work ${CPACK_TOPLEVEL_DIRECTORY}/msi)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
set(SKERROW_MSI_VERSION ${CPACK_PACKAGE_VERSION})
set(SKERROW_MSI_UPGRADE_CODE ${CPACK_SKERROW_MSI_UPGRADE_CODE})
set(SKERROW_FIREWALL_RULE_NAME ${CPACK_SKERROW_FIREWALL_RULE_NAME})
set(SKERROW_FIREWALL_CHOICE ${CPACK_SKERROW_FIREWALL_CHOICE})
# wixl takes no absolute paths: every source is named from the folder of the
# .wxs file.
file(COPY_FILE ${CPACK_SKERROW_SOURCE_DIR}/res/Logo.ico ${work}/skerrow.ico)
set(SKERROW_MSI_ICON skerrow.ico)
file(RELATIVE_PATH stage_from_work ${work} ${stage})

# One component per file, each its own key path: Windows Installer then
# tracks every file, and an uninstall removes each. Ids are made from the
# path; component GUIDs ("*") from the folder and the file, so they stay the
# same from one version to the next.
set(files_xml "")
set(refs_xml "")
function(skerrow_msi_folder relative indent)
    if(relative STREQUAL "")
        set(absolute ${stage})
    else()
        set(absolute ${stage}/${relative})
    endif()
    file(GLOB entries LIST_DIRECTORIES true RELATIVE ${absolute} ${absolute}/*)
    list(SORT entries)
    foreach(entry ${entries})
        if(relative STREQUAL "")
            set(path ${entry})
        else()
            set(path ${relative}/${entry})
        endif()
        string(MAKE_C_IDENTIFIER "${path}" id)
        if(IS_DIRECTORY ${stage}/${path})
            string(APPEND files_xml "${indent}<Directory Id=\"d_${id}\" Name=\"${entry}\">\n")
            skerrow_msi_folder(${path} "${indent}  ")
            string(APPEND files_xml "${indent}</Directory>\n")
        else()
            set(file_id f_${id})
            if(path STREQUAL "bin/skerrow.exe")
                set(file_id SkerrowExe)
            endif()
            string(APPEND files_xml
                "${indent}<Component Id=\"c_${id}\" Guid=\"*\" Win64=\"yes\">"
                "<File Id=\"${file_id}\" Source=\"${stage_from_work}/${path}\" KeyPath=\"yes\"/></Component>\n")
            string(APPEND refs_xml "      <ComponentRef Id=\"c_${id}\"/>\n")
        endif()
    endforeach()
    set(files_xml "${files_xml}" PARENT_SCOPE)
    set(refs_xml "${refs_xml}" PARENT_SCOPE)
endfunction()
skerrow_msi_folder("" "          ")
if(NOT EXISTS ${stage}/bin/skerrow.exe)
    message(FATAL_ERROR "no bin/skerrow.exe in ${stage}")
endif()
set(SKERROW_MSI_FILES "${files_xml}")
set(SKERROW_MSI_COMPONENT_REFS "${refs_xml}")
set(SKERROW_MSI_EXE_DIR d_bin)
configure_file(${CPACK_SKERROW_SOURCE_DIR}/cmake/skerrow.wxs.in ${work}/skerrow.wxs @ONLY)

set(msi ${work}/${CPACK_PACKAGE_FILE_NAME}.msi)
execute_process(COMMAND ${WIXL} --arch x64 -o ${msi} skerrow.wxs WORKING_DIRECTORY ${work}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "wixl failed (${result}):\n${out}")
endif()

# What wixl cannot express:
# - a condition on a component: the rule's component follows FIREWALLRULE;
# - MajorUpgrade's AllowSameVersionUpgrades: a rebuild of the same version
#   replaces the installed one instead of being installed beside it (the
#   older-versions row includes its upper end (512; the attributes are part
#   of the row's key, so the row is made anew).
string(TOUPPER "{${SKERROW_MSI_UPGRADE_CODE}}" upgrade_code)
set(queries
    "UPDATE `Component` SET `Condition` = 'FIREWALLRULE<>\"0\"' WHERE `Component` = 'FirewallRule'"
    "DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'"
    "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) VALUES ('${upgrade_code}', '${SKERROW_MSI_VERSION}', 513, 'WIX_UPGRADE_DETECTED')")
foreach(query ${queries})
    execute_process(COMMAND ${MSIBUILD} ${msi} -q "${query}" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "msibuild failed (${result}) on ${query}:\n${out}")
    endif()
endforeach()

include(${CPACK_SKERROW_SOURCE_DIR}/cmake/Authenticode.cmake)
skerrow_sign(${msi})
set(CPACK_EXTERNAL_BUILT_PACKAGES ${msi})
