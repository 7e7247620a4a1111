// What the client does with the server's "get_entity" and "set_entity" messages.
#pragma once

#include "engine/Row.h"

namespace synchandlers {

// Builds the "set_entity" answer to a "get_entity" request; false when there is nothing
// to send (no keys, a table that is not synchronised, or no such rows).
bool AnswerGetEntity(const Row& request, Row& answerHeader, Rows& answerRows);

// Stores the rows of a "set_entity" message (updating existing keys, inserting new
// ones, writing library documents); false when the table is not synchronised.
bool StoreSetEntity(const Row& header, const Rows& rows);

}  // namespace synchandlers
