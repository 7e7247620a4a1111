// The Windows side of the platform layer, with the system's own calls: documents opened
// through the shell, working files readable by their owner only and locked for the run.
#include "engine/Platform.h"

#ifdef __WXMSW__

#include <wx/filename.h>
#include <wx/msw/wrapwin.h>

#include <shellapi.h>

#include <memory>
#include <vector>

namespace platform {

namespace {
// A byte range far past the end of any file the program keeps: Windows locks are binding
// on reads and writes, so the lock must not cover the bytes SQLite works on.
constexpr DWORD kLockOffsetHigh = 0x40000000;

// Access rights for the user running the program and for no one else, not inherited from
// the temporary folder. Empty when the user cannot be told.
class OwnerOnlySecurity {
public:
    OwnerOnlySecurity() {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
            return;
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        m_user.resize(size);
        const bool haveUser = size > 0 && ::GetTokenInformation(token, TokenUser, m_user.data(),
                                                                size, &size);
        ::CloseHandle(token);
        if (!haveUser)
            return;
        PSID sid = reinterpret_cast<TOKEN_USER*>(m_user.data())->User.Sid;
        m_acl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid));
        PACL acl = reinterpret_cast<PACL>(m_acl.data());
        if (!::InitializeAcl(acl, DWORD(m_acl.size()), ACL_REVISION) ||
            !::AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) ||
            !::InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) ||
            !::SetSecurityDescriptorDacl(&m_descriptor, TRUE, acl, FALSE))
            return;
        ::SetSecurityDescriptorControl(&m_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        m_attributes.nLength = sizeof(m_attributes);
        m_attributes.lpSecurityDescriptor = &m_descriptor;
        m_attributes.bInheritHandle = FALSE;
        m_ok = true;
    }
    SECURITY_ATTRIBUTES* Attributes() { return m_ok ? &m_attributes : nullptr; }

private:
    std::vector<unsigned char> m_user;
    std::vector<unsigned char> m_acl;
    SECURITY_DESCRIPTOR m_descriptor{};
    SECURITY_ATTRIBUTES m_attributes{};
    bool m_ok = false;
};
}  // namespace

// The shell's default program for the file's type, its window maximised; the outcome is
// left to the shell.
bool OpenWithShellMaximised(const wxString& path) {
    // Values above 32 mean success; SE_ERR_NOASSOC and the others mean nothing opened.
    return reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", path.wc_str(), nullptr,
                                                     nullptr, SW_SHOWMAXIMIZED)) > 32;
}

namespace {
// Creates a new file of the temporary folder, readable and writable by the user alone;
// returns its open handle (INVALID_HANDLE_VALUE on failure) and its path.
// The name ends with `suffix` (".tmp" when none is given).
HANDLE CreateOwnerOnlyFile(const wxString& prefix, wxString& path,
                           const wxString& suffix = wxString()) {
    OwnerOnlySecurity security;
    if (security.Attributes() == nullptr)
        return INVALID_HANDLE_VALUE;
    const wxString folder = wxFileName::GetTempDir();
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = folder + wxFILE_SEP_PATH + prefix +
               wxString::Format("%lx%lx%x", ::GetCurrentProcessId(), ::GetTickCount(),
                                ++counter) +
               (suffix.empty() ? wxString(".tmp") : suffix);
        // Others may open it too (SQLite does, with a handle of its own), but not delete it.
        HANDLE file = ::CreateFileW(path.wc_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, security.Attributes(),
                                    CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    path.clear();
    return INVALID_HANDLE_VALUE;
}

bool LockHandle(HANDLE file) {
    OVERLAPPED where{};
    where.OffsetHigh = kLockOffsetHigh;
    return ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                        &where) != 0;
}
}  // namespace

wxString CreateTempFile(const wxString& prefix, const wxString& suffix) {
    wxString path;
    HANDLE file = CreateOwnerOnlyFile(prefix, path, suffix);
    if (file == INVALID_HANDLE_VALUE)
        return wxString();
    ::CloseHandle(file);
    return path;
}

wxString CreateLockedTempFile(const wxString& prefix, FileLock& lock) {
    lock.Release();
    wxString path;
    HANDLE file = CreateOwnerOnlyFile(prefix, path);
    if (file == INVALID_HANDLE_VALUE)
        return wxString();
    // Locked through the handle it was created with: no other copy can take it first.
    if (!LockHandle(file)) {
        ::CloseHandle(file);
        ::DeleteFileW(path.wc_str());
        return wxString();
    }
    lock.m_handle = file;
    return path;
}

bool FileLock::Acquire(const wxString& path) {
    Release();
    // Others may go on reading and writing (SQLite opens the file too); the lock only
    // tells them that the file is in use.
    HANDLE file = ::CreateFileW(path.wc_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    if (!LockHandle(file)) {
        ::CloseHandle(file);
        return false;
    }
    m_handle = file;
    return true;
}

void FileLock::Release() {
    if (m_handle != nullptr) {
        // Closing the handle releases its lock.
        ::CloseHandle(static_cast<HANDLE>(m_handle));
        m_handle = nullptr;
    }
}

}  // namespace platform

#endif  // __WXMSW__
