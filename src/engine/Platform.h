// The few things the program needs from the operating system, over the toolkit's
// portable calls: the program's folder, opening a document with its default program,
// the configuration store, unique temporary files and their clean-up.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <functional>
#include <string>

class wxConfigBase;

namespace platform {

// Folder of the running executable, without a trailing separator.
wxString ExecutableFolder();
// Tests run the program's code against a folder of their own.
void SetExecutableFolderForTests(const wxString& folder);

// A path as the engine's file functions take it (FileIo.h): the bytes of the C library's
// narrow file functions (the ANSI code page on Windows, the locale's encoding elsewhere).
std::string FileSystemPath(const wxString& path);

// The executable's folder + separator + subfolder + separator + name.
wxString ProgramFile(const wxString& subfolder, const wxString& name);

// Asks the system to open a file with the default program for its type. When the
// system has no program for it, or its opener gives up, `onFailure` is called: at once
// when that is known at once, otherwise later from the event loop.
void OpenDocument(const wxString& path, std::function<void()> onFailure = {});
// Tests observe documents being opened instead of starting programs; the opener tells
// whether the system could open the file.
void SetDocumentOpenerForTests(std::function<bool(const wxString&)> opener);

// The configuration store of the application name: the registry on Windows, a file in
// the user's home folder elsewhere, in which every value is written out at once.
wxConfigBase* CreateConfigStore(const wxString& appName);

// File name of the help document with the given base name.
wxString HelpFileName(const wxString& baseName);

// A new, empty file in the system's temporary folder whose name begins with the
// prefix and ends with the suffix (a file name of its own, so that the system picks the
// program for its type), readable by its owner only; returns its full path (empty on
// failure).
wxString CreateTempFile(const wxString& prefix, const wxString& suffix = wxString());

// Keeps the scroll bars of the program's windows always drawn: overlay scroll bars that
// appear only under the pointer give a reader no hint that a page goes on below. Must
// run before the toolkit starts.
void KeepScrollBarsVisible();

// Dates, month names and the system's own texts in Russian, whatever the language of
// the system, where the system has the Russian locale; numbers keep the C library's
// form, in which the program writes them into statements. False when the system has no
// Russian locale.
bool UseRussianFormats();

// An exclusive lock on a file, held while the object lives, which tells other running
// copies of the program that the file is in use.
class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Locks a regular file without waiting: false for a file held by another copy, and
    // for anything that is not a regular file (a link is never followed, a pipe never
    // opened in a way that waits).
    bool Acquire(const wxString& path);
    void Release();
#ifdef __WXMSW__
    bool IsHeld() const { return m_handle != nullptr; }

private:
    friend wxString CreateLockedTempFile(const wxString& prefix, FileLock& lock);
    void* m_handle = nullptr;  // the locked file's handle
#else
    bool IsHeld() const { return m_fd >= 0; }

private:
    friend wxString CreateLockedTempFile(const wxString& prefix, FileLock& lock);
    int m_fd = -1;
#endif
};

// Like CreateTempFile, with the new file locked by `lock` before any other copy of the
// program can take it for a dead run's file: the lock is taken on the descriptor the
// file was created with, and the name is checked to still be that file.
wxString CreateLockedTempFile(const wxString& prefix, FileLock& lock);

// Regular files of the temporary folder whose names begin with the prefix.
wxArrayString TempFiles(const wxString& prefix);

// Deletes every regular file of the temporary folder whose name begins with the prefix,
// except those that another running copy holds locked and those named in `keep`.
// Links, pipes and folders are left alone and never opened.
void RemoveTempFiles(const wxString& prefix, const wxArrayString& keep = wxArrayString());

// The file's last change, in seconds since 1970 with the fraction the system keeps;
// 0 when it cannot be read.
double ModificationTime(const wxString& path);

// Requests from the system to stop the program in order: SIGTERM, SIGHUP and SIGINT
// where they exist. After WatchStopRequests, such a signal only sets a flag, which the
// main window polls; it then runs the same steps as its "Выход" command.
void WatchStopRequests();
bool StopRequested();
// Tests request a stop as the system would.
void RequestStopForTests(bool requested);

// Claims the program folder for this run: false when another running copy of the
// program already works on the same folder. Held until the process ends.
bool ClaimProgramFolder(const wxString& folder);

}  // namespace platform
