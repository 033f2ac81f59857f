// The top-ten list: entries, ranking, the two bulletins and the review screen.
#pragma once

#include <cstdint>

#include "platform/runtime/pstring.h"

constexpr int TopTenSize = 10;
// Answers a game needs, right or wrong, before it may enter the list.
constexpr int32_t TopTenLeastAnswers = 20;

struct TopTenListRecord {
  PString Lines[TopTenSize + 1];        // 1 .. 10; the entry texts as in the plain bulletin
  uint8_t Percentages[TopTenSize + 1];  // 1 .. 10
};

extern TopTenListRecord TopTenList;

inline constexpr const char* PlaceholderEntry = "  0% .................YOUR NAME COULD BE HERE";
inline constexpr const char* ReviewTitle = "             - Top Ten Review -";
inline constexpr const char* CongratulationText =
    "CONGRATULATIONS... You have entered the TOP TEN WINNERS!";
inline constexpr const char* EntryNotSavedText =
    "Your entry could not be saved this time; the sysop has been told.";

void EnterTopTen();
PString DateText();
bool BeatsAnyEntry(uint8_t percentage);
// The entry text for a percentage and a caller name, dated today.
PString EntryText(uint8_t percentage, const PString& name);
uint8_t TopTenPercentage(int32_t right, int32_t wrong);

// The review before the game, with its ANSI question, or after the caller
// entered the list, with the ENTER prompt.
enum class ReviewMode { BeforeGame, NewEntry };

void ShowTopTen(ReviewMode mode);
// The review screen alone: the plain bulletin read over the list in memory,
// shown, and the prompt. ShowTopTen is the list's set-up or write, then this.
void ShowReview(ReviewMode mode);
// Sorts the list and rewrites both bulletins. Returns an empty text when the
// plain bulletin, which holds the list, was written, else why not; a colour
// bulletin that cannot be written is told to the sysop.
PString WriteTopTenFiles();
// Sorts by percentage, highest first; equal percentages keep their order.
void SortTopTen();
// The list as no entry has made it: placeholders at 0 %.
void FillTopTenWithPlaceholders();
// Each entry's percentage as its line begins.
void TakeTopTenPercentagesFromLines();
// Fills the list from the plain bulletin as it stands now (placeholders
// where it has no line), with the percentages of its lines. Returns 0, or
// the error that kept it from being read whole (a missing bulletin is an
// empty list).
uint16_t ReloadTopTenList();
// The text with its control bytes (below 32, and 127) as '.': what goes
// into the list and the bulletins.
PString WithoutControls(const PString& text);
// The percentage a list line begins with: the decimal number in its first
// three characters, else 0 (also for one no entry can have, beyond 100).
uint8_t LinePercentage(const PString& line);

// The list's screen: a blank line, the header, the title and lines[1..10],
// in green, as the review shows them.
void ShowListLines(const PString& title, const PString* lines);
// The review's ENTER prompt, waited on for more than 45 seconds at most.
void AskForEnter();

// The bulletin names for the display base and extension that program control
// set in DoorState, and the name of a file of their own beside them (the
// lock, a bulletin being written).
PString PlainBulletinName();
PString ColourBulletinName();
PString BulletinSideName(const char* extension);

void ResetTopTen();
