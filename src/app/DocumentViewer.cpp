#include "app/DocumentViewer.h"

#include "engine/CEngine.h"
#include "engine/FileIo.h"
#include "engine/Platform.h"
#include "reports/zqDialogHtmlWindow.h"

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/html/htmlpars.h>
#include <wx/strconv.h>
#include <wx/weakref.h>

#include <string>

namespace {

bool IsWebPage(const wxString& path) {
    const wxString extension = wxFileName(path).GetExt().Lower();
    return extension == "html" || extension == "htm";
}

// The page's text: UTF-8, or else in the charset the page declares (Windows-1251, the
// usual one of Russian pages, when it declares none).
bool ReadWebPage(const wxString& path, wxString& page) {
    fileio::Bytes bytes;
    if (!fileio::ReadWholeFile(platform::FileSystemPath(path), bytes))
        return false;
    const char* data = reinterpret_cast<const char*>(bytes.data());
    page = wxString::FromUTF8(data, bytes.size());
    if (!page.empty() || bytes.empty())
        return true;
    const wxString charset =
        wxHtmlParser::ExtractCharsetInformation(wxString(data, wxConvISO8859_1, bytes.size()));
    wxCSConv conversion(charset.empty() ? wxString("windows-1251") : charset);
    page = conversion.IsOk() ? wxString(data, conversion, bytes.size())
                             : wxString(data, wxConvISO8859_1, bytes.size());
    return true;
}

void ShowInOwnWindow(wxWindow* parent, const wxString& page, const wxString& title) {
    zqDialogHtmlWindow window(parent);
    window.m_title = title;
    window.m_html = page;
    window.m_config = CEngine::Get().m_config;
    window.ShowModal();
}

void ReportNoProgram(wxWindow* parent, const wxString& title) {
    CEngine::Get().ShowMessage(
        parent,
        wxString::Format(_(L"Не удалось открыть документ «%s»: в системе нет программы для просмотра файлов этого типа."),
                         title),
        _(L"Внимание"), wxOK);
}

// What happens when the system could not open the document.
void ShowUnopened(wxWindow* parent, const wxString& path, const wxString& title) {
    wxString page;
    if (!IsWebPage(path)) {
        ReportNoProgram(parent, title);
    } else if (ReadWebPage(path, page)) {
        ShowInOwnWindow(parent, page, title);
    } else {
        ReportMissingDocument(parent, title);
    }
}

}  // namespace

void ReportMissingDocument(wxWindow* parent, const wxString& title) {
    CEngine::Get().ShowMessage(
        parent, wxString::Format(_(L"Не удалось открыть документ «%s»: файл документа не найден."), title),
        _(L"Внимание"), wxOK);
}

void ShowDocument(wxWindow* parent, const wxString& path, const wxString& title) {
    if (!wxFileName::FileExists(path)) {
        ReportMissingDocument(parent, title);
        return;
    }
    // The system may answer after the window that asked is gone.
    wxWeakRef<wxWindow> asker(parent);
    CEngine::OpenDocument(path, [asker, path, title]() { ShowUnopened(asker.get(), path, title); });
}

bool CopyFileInto(const wxString& from, const wxString& to) {
    wxFile in;
    wxFile out;
    if (!in.Open(from, wxFile::read) || !out.Open(to, wxFile::write))
        return false;
    char buffer[65536];
    for (;;) {
        const ssize_t count = in.Read(buffer, sizeof buffer);
        if (count == wxInvalidOffset)
            return false;
        if (count == 0)
            return out.Close();
        if (out.Write(buffer, static_cast<size_t>(count)) != static_cast<size_t>(count))
            return false;
    }
}
