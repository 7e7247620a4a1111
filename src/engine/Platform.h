// The few things the program needs from the operating system, over the toolkit's
// portable calls: the program's folder, opening a document with its default program,
// the configuration store, unique temporary files and their clean-up.
#pragma once

#include <wx/string.h>

#include <functional>

class wxConfigBase;

namespace platform {

// Folder of the running executable, without a trailing separator.
wxString ExecutableFolder();
// Tests run the program's code against a folder of their own.
void SetExecutableFolderForTests(const wxString& folder);

// The executable's folder + separator + subfolder + separator + name.
wxString ProgramFile(const wxString& subfolder, const wxString& name);

// Opens a file with the default program for its type.
void OpenDocument(const wxString& path);
// Tests observe documents being opened instead of starting programs.
void SetDocumentOpenerForTests(std::function<void(const wxString&)> opener);

// The configuration store of the application name: the registry on Windows, a file in
// the user's home folder elsewhere, in which every value is written out at once.
wxConfigBase* CreateConfigStore(const wxString& appName);

// File name of the help document with the given base name.
wxString HelpFileName(const wxString& baseName);

// A new, empty file in the system's temporary folder whose name begins with the
// prefix, readable by its owner only; returns its full path (empty on failure).
wxString CreateTempFile(const wxString& prefix);

// An exclusive lock on a file, held while the object lives, which tells other running
// copies of the program that the file is in use.
class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Acquire(const wxString& path);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Deletes every file of the temporary folder whose name begins with the prefix,
// except those that another running copy holds locked.
void RemoveTempFiles(const wxString& prefix);

}  // namespace platform
