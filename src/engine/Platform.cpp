#include "engine/Platform.h"

#include <wx/config.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/mimetype.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#ifdef __WXMSW__
#include <wx/msw/regconf.h>
#else
#include <wx/fileconf.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {
wxString& ExecutableFolderOverride() {
    static wxString folder;
    return folder;
}

std::function<void(const wxString&)>& DocumentOpener() {
    static std::function<void(const wxString&)> opener;
    return opener;
}

#ifndef __WXMSW__
// A file store that writes every value out as soon as it is written, as the
// registry does.
class WriteThroughFileConfig : public wxFileConfig {
public:
    explicit WriteThroughFileConfig(const wxString& appName)
        : wxFileConfig(appName, wxEmptyString, wxEmptyString, wxEmptyString,
                       wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE) {}

protected:
    bool DoWriteString(const wxString& key, const wxString& value) override {
        return wxFileConfig::DoWriteString(key, value) && Flush();
    }
    bool DoWriteLong(const wxString& key, long value) override {
        return wxFileConfig::DoWriteLong(key, value) && Flush();
    }
};
#endif
}  // namespace

wxString ExecutableFolder() {
    if (!ExecutableFolderOverride().empty())
        return ExecutableFolderOverride();
    return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
}

void SetExecutableFolderForTests(const wxString& folder) {
    ExecutableFolderOverride() = folder;
}

wxString ProgramFile(const wxString& subfolder, const wxString& name) {
    return ExecutableFolder() + wxFILE_SEP_PATH + subfolder + wxFILE_SEP_PATH + name;
}

void OpenDocument(const wxString& path) {
    if (DocumentOpener()) {
        DocumentOpener()(path);
        return;
    }
    wxLaunchDefaultApplication(path);
}

void SetDocumentOpenerForTests(std::function<void(const wxString&)> opener) {
    DocumentOpener() = std::move(opener);
}

wxConfigBase* CreateConfigStore(const wxString& appName) {
#ifdef __WXMSW__
    return new wxRegConfig(appName, wxEmptyString, wxEmptyString, wxEmptyString,
                           wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
#else
    return new WriteThroughFileConfig(appName);
#endif
}

wxString HelpFileName(const wxString& baseName) {
    // The guides are supplied as web pages, which every system opens.
    return baseName + ".html";
}

wxString CreateTempFile(const wxString& prefix) {
    // On Unix the toolkit creates the file with mkstemp: readable by its owner only.
    return wxFileName::CreateTempFileName(wxFileName::GetTempDir() + wxFILE_SEP_PATH + prefix);
}

FileLock::~FileLock() {
    Release();
}

#ifdef __WXMSW__
// Windows refuses to delete a file that is open, which protects it well enough.
bool FileLock::Acquire(const wxString&) {
    return true;
}
void FileLock::Release() {}
#else
bool FileLock::Acquire(const wxString& path) {
    Release();
    const int fd = ::open(path.fn_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void FileLock::Release() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
#endif

void RemoveTempFiles(const wxString& prefix) {
    wxArrayString files;
    wxDir::GetAllFiles(wxFileName::GetTempDir(), &files, prefix + "*", wxDIR_FILES);
    for (const wxString& path : files) {
        FileLock lock;
#ifndef __WXMSW__
        if (!lock.Acquire(path) && wxFileName::FileExists(path))
            continue;  // held by another running copy
#endif
        wxRemoveFile(path);
    }
}

}  // namespace platform
