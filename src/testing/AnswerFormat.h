// The answers text of a question: for each answer in display order the marker
// "$zqBeginAnswer$", a flag ("1" right, "0" wrong) and the answer's text.
#pragma once

#include "testing/QuestionRecord.h"

#include <string>
#include <vector>

namespace answers {

inline constexpr char kMarker[] = "$zqBeginAnswer$";

// One piece of the answers text: its flag character and its text (UTF-8).
struct Piece {
    bool isRight = false;
    std::string text;
};

// Splits the answers text at every marker, dropping empty pieces (in particular the one
// in front of the first marker); a piece is right when its first byte is "1".
std::vector<Piece> DecodePieces(const std::string& bodyAns);
std::vector<AnswerRecord> Decode(const std::string& bodyAns);

// The answers text of answers given as UTF-8 texts with their flags.
std::string Encode(const std::vector<Piece>& pieces);

}  // namespace answers
