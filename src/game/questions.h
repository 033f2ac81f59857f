// The game: one question after another with the timed answer prompt.
#pragma once

#include <cstdint>

#include "door/keys.h"
#include "platform/runtime/pstring.h"

// Answers timed out in a row that end the game.
constexpr uint8_t TimeoutRunLimit = 13;

void RunQuestions();
// Waits for a key out of `allowed` (upper case) or AnswerSeconds, after
// flushing the type-ahead unless the prompt did (WritePrompt); `key` gets the
// accepted key upper-cased, or the last poll's key on a time-out.
void AskKey(uint8_t& key, const PString& allowed, TypeAhead type_ahead = TypeAhead::Flush);
