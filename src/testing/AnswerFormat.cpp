#include "testing/AnswerFormat.h"

#include "engine/CEngine.h"
#include "engine/TextUtil.h"

namespace answers {

namespace {
// Length in bytes of the UTF-8 character that starts the text.
std::size_t FirstCharacterLength(const std::string& text) {
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return length < text.size() ? length : text.size();
}
}  // namespace

std::vector<Piece> DecodePieces(const std::string& bodyAns) {
    std::vector<std::string> parts;
    text::Split(bodyAns, kMarker, parts, false);
    std::vector<Piece> pieces;
    pieces.reserve(parts.size());
    for (const std::string& part : parts)
        pieces.push_back(Piece{part[0] == '1', part.substr(FirstCharacterLength(part))});
    return pieces;
}

std::vector<AnswerRecord> Decode(const std::string& bodyAns) {
    std::vector<AnswerRecord> records;
    for (const Piece& piece : DecodePieces(bodyAns))
        records.push_back(AnswerRecord{piece.isRight,
                                       CEngine::FromUtf8(piece.text)});
    return records;
}

std::string Encode(const std::vector<Piece>& pieces) {
    std::string text;
    for (const Piece& piece : pieces) {
        text += kMarker;
        text += piece.isRight ? '1' : '0';
        text += piece.text;
    }
    return text;
}

}  // namespace answers
