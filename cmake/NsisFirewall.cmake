# The installer offers an inbound Windows Firewall rule for the program,
# checked by default: otherwise Windows asks the first time the program opens
# its sockets, and a dismissed question leaves rules that block every reply.
# The uninstaller removes the rule again.
#
# CPack's NSIS script has no place for an optional step of our own, so its
# template is copied from this CMake into the build folder with a components
# page and a section for the rule added, and CPack finds it there first.
set(SKERROW_FIREWALL_RULE_NAME Skerrow)
set(SKERROW_FIREWALL_CHOICE "Allow Skerrow through Windows Firewall (private and domain networks)")

set(template_in ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in)
file(READ ${template_in} template)

# nsExec runs netsh without a console window and logs what it prints.
set(program "$INSTDIR\\${CMAKE_INSTALL_BINDIR}\\skerrow.exe")
set(add_rule
    "nsExec::ExecToLog '\"$SYSDIR\\netsh.exe\" advfirewall firewall add rule name=\"${SKERROW_FIREWALL_RULE_NAME}\" dir=in action=allow program=\"${program}\" enable=yes profile=private,domain'")
set(delete_rule
    "nsExec::ExecToLog '\"$SYSDIR\\netsh.exe\" advfirewall firewall delete rule name=\"${SKERROW_FIREWALL_RULE_NAME}\" program=\"${program}\"'")

function(skerrow_nsis_insert anchor text)
    string(FIND "${template}" "${anchor}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "CPack's NSIS template has changed: \"${anchor}\" not found in ${template_in}")
    endif()
    string(REPLACE "${anchor}" "${text}" template "${template}")
    set(template "${template}" PARENT_SCOPE)
endfunction()

# The program uses no CPack components, so this page shows just the rule.
skerrow_nsis_insert("  @CPACK_NSIS_PAGE_COMPONENTS@\n" "  !insertmacro MUI_PAGE_COMPONENTS\n")
skerrow_nsis_insert("Section \"-Add to path\"" "Section \"${SKERROW_FIREWALL_CHOICE}\" SecFirewall
  ${add_rule}
  Pop $0
  DetailPrint \"Windows Firewall rule for skerrow.exe: netsh ended with $0\"
SectionEnd

Section \"-Add to path\"")
# netsh finds no rule when it was left out: nothing to report then.
skerrow_nsis_insert("@CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS@" "  ${delete_rule}
  Pop $0
@CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS@")

set(SKERROW_NSIS_TEMPLATE_DIR ${CMAKE_BINARY_DIR}/nsis-template)
file(WRITE ${SKERROW_NSIS_TEMPLATE_DIR}/NSIS.template.in "${template}")
list(PREPEND CMAKE_MODULE_PATH ${SKERROW_NSIS_TEMPLATE_DIR})
