// Stands in for Windows' netsh.exe in a Wine prefix: appends its command line
// (UTF-8, one line) to the file SKERROW_NETSH_LOG names and succeeds, so that
// a test reads which firewall commands the installer and the uninstaller ran.
#include <windows.h>

#include <cstdio>
#include <string>

int main()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"SKERROW_NETSH_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 1;
    const wchar_t *commandLine = GetCommandLineW();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return 1;
    std::string text(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, &text[0], bytes, nullptr, nullptr);
    text.resize(static_cast<size_t>(bytes - 1));
    text += '\n';
    FILE *log = _wfopen(path, L"ab");
    if (!log)
        return 1;
    const bool written = std::fwrite(text.data(), 1, text.size(), log) == text.size();
    return std::fclose(log) == 0 && written ? 0 : 1;
}
