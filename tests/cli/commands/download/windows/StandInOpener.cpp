#include "cli/commands/download/StandInOpener.h"

#include <windows.h>

#include <stdexcept>

namespace qv::cli::test {

namespace {

constexpr const wchar_t* kExtensionKey = L".pdf";
constexpr const wchar_t* kTypeKey = L"QuirvaneTest.StandInOpener";

// The user's own classes, as on Windows; wine reads only the merged root.
const HKEY kRoots[] = {HKEY_CURRENT_USER, HKEY_CLASSES_ROOT};

std::wstring Under(HKEY root, const std::wstring& key) {
    return root == HKEY_CURRENT_USER ? L"Software\\Classes\\" + key : key;
}

bool SetDefaultValue(HKEY root, const std::wstring& key, const std::wstring& value) {
    HKEY handle;
    if (RegCreateKeyExW(root, Under(root, key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    bool ok =
        RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(handle);
    return ok;
}

}  // namespace

// The .pdf type's open command appends "0 TAB 1 TAB <file>" to the record;
// the redirection comes first, so the file's name cannot be taken for one.
struct StandInOpener::Installed {
    explicit Installed(const std::filesystem::path& record) {
        wchar_t system[MAX_PATH];
        GetSystemDirectoryW(system, MAX_PATH);
        const std::wstring command = L"\"" + std::wstring(system) + L"\\cmd.exe\" /c >>\"" +
                                     record.wstring() + L"\" echo 0\t1\t%1";
        bool ok = false;
        for (HKEY root : kRoots) {
            ok = (SetDefaultValue(root, kExtensionKey, kTypeKey) &&
                  SetDefaultValue(root, std::wstring(kTypeKey) + L"\\shell\\open\\command",
                                  command)) ||
                 ok;
        }
        if (!ok) throw std::runtime_error("cannot register the stand-in opener");
    }
    ~Installed() {
        for (HKEY root : kRoots) {
            RegDeleteTreeW(root, Under(root, kExtensionKey).c_str());
            RegDeleteTreeW(root, Under(root, kTypeKey).c_str());
        }
    }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;
};

StandInOpener::StandInOpener()
    : record_(dir_ / "calls.txt"), installed_(std::make_unique<Installed>(record_)) {}

StandInOpener::~StandInOpener() = default;

}  // namespace qv::cli::test
