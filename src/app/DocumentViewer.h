// Library documents and the guides are opened with the system's program for their type.
// Where the system has none, a web page is shown in the program's own HTML window and
// any other document gets a message that says why nothing opens.
#pragma once

class wxString;
class wxWindow;

// `title` names the document in the window and in the messages.
void ShowDocument(wxWindow* parent, const wxString& path, const wxString& title);

// Copies a file's bytes into an existing file of ours (which keeps its permissions);
// false when either cannot be opened or a write fails.
bool CopyFileInto(const wxString& from, const wxString& to);

// The message shown when a document's file is missing.
void ReportMissingDocument(wxWindow* parent, const wxString& title);
