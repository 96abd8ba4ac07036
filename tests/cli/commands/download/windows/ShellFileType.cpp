/*
 * Registers and removes a shell file type in the registry. The extension key's default value names
 * the type, and that type's shell\open\command default value holds the command. Both are written
 * under each of the two roots in kRoots. SystemCommandInterpreter builds cmd.exe's path from the
 * system directory.
 */
#include "cli/commands/download/windows/ShellFileType.h"

#include <windows.h>

namespace qv::cli::test {

namespace {

const HKEY kRoots[] = {HKEY_CURRENT_USER, HKEY_CLASSES_ROOT};

// Under HKEY_CURRENT_USER the class keys live under Software\Classes. Under HKEY_CLASSES_ROOT the
// key is used as given.
std::wstring Under(HKEY root, const std::wstring& key) {
    return root == HKEY_CURRENT_USER ? L"Software\\Classes\\" + key : key;
}

bool SetDefaultValue(HKEY root, const std::wstring& key, const std::wstring& value) {
    HKEY handle;
    if (RegCreateKeyExW(root, Under(root, key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // The byte count includes the terminating null, as REG_SZ data needs.
    bool ok =
        RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(handle);
    return ok;
}

}  // namespace

ShellFileType::ShellFileType(std::wstring extension, std::wstring typeName,
                             const std::wstring& command)
    : extension_(std::move(extension)), typeName_(std::move(typeName)) {
    // SetDefaultValue runs before the "|| ok_", so the second root is still written after the
    // first succeeds. ok_ ends true if either root got both values.
    for (HKEY root : kRoots) {
        ok_ = (SetDefaultValue(root, extension_, typeName_) &&
               SetDefaultValue(root, typeName_ + L"\\shell\\open\\command", command)) ||
              ok_;
    }
}

ShellFileType::~ShellFileType() {
    // Deletes both trees under each root and ignores failures, so a root that was never written
    // does no harm.
    for (HKEY root : kRoots) {
        RegDeleteTreeW(root, Under(root, extension_).c_str());
        RegDeleteTreeW(root, Under(root, typeName_).c_str());
    }
}

std::wstring SystemCommandInterpreter() {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    return std::wstring(system) + L"\\cmd.exe";
}

}  // namespace qv::cli::test
