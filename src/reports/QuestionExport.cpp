#include "reports/QuestionExport.h"

#include "engine/CEngine.h"
#include "engine/TextUtil.h"
#include "reports/PictureWriterPool.h"
#include "reports/PlainBitmap.h"
#include "reports/PlainPng.h"
#include "reports/QuestionExportPage.h"

#include <wx/file.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/imagpng.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace questionexport {

namespace {

constexpr int kPngLevel = 1;
constexpr int kPngFilterSub = 0x10;  // libpng's PNG_FILTER_SUB

bool WriteBytes(const wxString& path, const void* data, std::size_t size) {
    wxFile file;
    if (!file.Create(path, true, wxS_DEFAULT))
        return false;
    const bool written = file.Write(data, size) == size;
    return file.Close() && written;
}

// Writes the stored picture as a PNG file when it is a readable image, else as stored.
// Runs on the writer threads: no window, no engine, nothing shared.
bool WritePicture(const wxString& path, const std::string& hex) {
    std::vector<unsigned char> bytes(hex.size() / 2);
    text::HexDecode(hex, bytes.data());
    // A stored PNG is already what the page needs.
    static const unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const bool isPng = bytes.size() >= sizeof kPngSignature &&
                       std::equal(std::begin(kPngSignature), std::end(kPngSignature), bytes.begin());
    if (!isPng) {
        wxMemoryInputStream stored(bytes.data(), bytes.size());
        wxImage image;
        if (LoadPlainBitmap(bytes.data(), bytes.size(), image) ||
            image.LoadFile(stored, wxBITMAP_TYPE_ANY)) {
            // Fast compression with one row filter: a whole base of pictures is converted
            // while the window waits.
            std::vector<unsigned char> encoded;
            if (EncodePlainPng(image, kPngLevel, kPngFilterSub, encoded))
                return WriteBytes(path, encoded.data(), encoded.size());
            image.SetOption(wxIMAGE_OPTION_PNG_COMPRESSION_LEVEL, kPngLevel);
            image.SetOption(wxIMAGE_OPTION_PNG_FILTER, kPngFilterSub);
            // Encoded in memory and written at once: the encoder writes each compressed
            // block in four pieces, each a system call on an unbuffered file.
            wxMemoryOutputStream png;
            if (!image.SaveFile(png, wxBITMAP_TYPE_PNG))
                return false;
            const wxStreamBuffer& buffer = *png.GetOutputStreamBuffer();
            return WriteBytes(path, buffer.GetBufferStart(), buffer.GetIntPosition());
        }
    }
    return WriteBytes(path, bytes.data(), bytes.size());
}

// Buffers for the hexadecimal texts on their way to the writers, given back when a
// picture is written: an export needs as many as are in flight, not one allocated and
// faulted in page by page for each picture.
class TextStock {
public:
    std::string Take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_spare.empty())
            return std::string();
        std::string text = std::move(m_spare.back());
        m_spare.pop_back();
        return text;
    }

    void Give(std::string text) {
        text.clear();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_spare.push_back(std::move(text));
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_spare;
};

}  // namespace

void WriteExport(const wxString& pagePath) {
    wxLogNull quiet;  // files that cannot be written or read are not reported
    const wxString folder = wxFileName(pagePath).GetPath();
    CEngine& engine = CEngine::Get();
    // Pictures are decoded and converted on every processor while the page is built;
    // the pool takes in one picture per writer, so the rows stream through.
    TextStock texts;  // outlives the writers
    PictureWriterPool writers;
    Output output;
    // Questions with the same category list share its names: each distinct statement
    // runs once (nothing changes the base while the page is built).
    std::unordered_map<std::string, std::pair<bool, std::string>> namesOfStatement;
    output.categoryNames = [&engine, &namesOfStatement](const std::string& statement,
                                                        std::string& names) {
        auto known = namesOfStatement.find(statement);
        if (known == namesOfStatement.end()) {
            Rows rows;
            engine.Query(CEngine::FromUtf8(statement), rows);
            std::pair<bool, std::string> result(!rows.empty(), std::string());
            if (!rows.empty()) {
                const auto found = rows[0].find("categotyes");
                if (found != rows[0].end())
                    result.second = found->second;
            }
            known = namesOfStatement.emplace(statement, std::move(result)).first;
        }
        names = known->second.second;
        return known->second.first;
    };
    output.writePicture = [&folder, &writers, &texts](const std::string& name, const std::string& hex) {
        const wxString path = folder + wxFILE_SEP_PATH + wxString::FromUTF8(name);
        std::string text = texts.Take();
        text.assign(hex);
        return writers.Submit([path, text = std::move(text), &texts]() mutable {
            const bool written = WritePicture(path, text);
            texts.Give(std::move(text));
            return written;
        });
    };
    PageBuilder page(output);
    engine.QueryEach(kQuestionQuery, [&page](Row& question) { page.Add(question); });
    const std::string text = page.Finish();
    WriteBytes(pagePath, text.data(), text.size());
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
