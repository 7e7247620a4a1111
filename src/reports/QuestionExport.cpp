#include "reports/QuestionExport.h"

#include "engine/CEngine.h"
#include "reports/QuestionExportPage.h"

#include <wx/file.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <vector>

namespace questionexport {

namespace {

bool WriteBytes(const wxString& path, const void* data, std::size_t size) {
    wxFile file;
    if (!file.Create(path, true, wxS_DEFAULT))
        return false;
    const bool written = file.Write(data, size) == size;
    return file.Close() && written;
}

// Writes the stored picture and rewrites it as PNG when it is a readable image.
bool WritePicture(const wxString& folder, const std::string& name, const std::string& hex) {
    const wxString path = folder + wxFILE_SEP_PATH + wxString::FromUTF8(name);
    std::vector<unsigned char> bytes(hex.size() / 2);
    CEngine::HexDecode(hex, bytes.data());
    if (!WriteBytes(path, bytes.data(), bytes.size()))
        return false;
    wxImage image;
    if (image.LoadFile(path, wxBITMAP_TYPE_ANY))
        image.SaveFile(path, wxBITMAP_TYPE_PNG);
    return true;
}

}  // namespace

void WriteExport(const wxString& pagePath) {
    wxLogNull quiet;  // files that cannot be written or read are not reported
    const wxString folder = wxFileName(pagePath).GetPath();
    CEngine& engine = CEngine::Get();
    Output output;
    output.categoryNames = [&engine](const std::string& statement, std::string& names) {
        Rows rows;
        engine.Query(wxString::FromUTF8(statement), rows);
        if (rows.empty())
            return false;
        const auto found = rows[0].find("categotyes");
        names = found == rows[0].end() ? std::string() : found->second;
        return true;
    };
    output.writePicture = [&folder](const std::string& name, const std::string& hex) {
        return WritePicture(folder, name, hex);
    };
    Rows questions;
    engine.Query(kQuestionQuery, questions);
    const std::string page = BuildPage(questions, output);
    WriteBytes(pagePath, page.data(), page.size());
}

void ExportQuestions(wxWindow* parent) {
    wxFileDialog dialog(parent, _(L"Сохранить как"), wxEmptyString, "index.html",
                        _(L"Файлы изображения (*.html;)|*.html;"), wxFD_SAVE, wxDefaultPosition,
                        wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return;
    WriteExport(dialog.GetPath());
}

}  // namespace questionexport
