#pragma once
// The numbered message table of the program's message dialog: each message
// number names a UI text, a button set and an icon kind. Qt-free.
#include <cstdint>

struct MessageTableEntry {
  std::int32_t number;
  std::int32_t textId;
  std::int32_t buttonSet;  // 0: one button; 1 and 2: two buttons
  std::int32_t iconKind;   // 0 information, 1 and 2 warning, 3 error, else none
};

// Button sets and icon kinds of the dialog.
inline constexpr int kVRButtonsOne = 0;
inline constexpr int kVRButtonsOkCancel = 1;
inline constexpr int kVRButtonsYesNo = 2;
inline constexpr int kVRIconInformation = 0;
inline constexpr int kVRIconWarning = 1;
inline constexpr int kVRIconWarning2 = 2;
inline constexpr int kVRIconError = 3;

// The message number that ends the table; it is never shown itself.
inline constexpr std::int32_t kVRMessageTableEnd = 54;

// The record of a message number; null when the table has none before its
// end record.
const MessageTableEntry* FindMessageEntry(std::int32_t number);

// The whole table up to and including the end record, for inspection.
const MessageTableEntry* MessageTableBegin();
const MessageTableEntry* MessageTableEnd();  // one past the end record

// The answer the show operations give for the dialog's own result (1: first
// button or Enter; 2: second button, Escape or the close box; anything else:
// not shown) in a button set. 0 always means the first button.
int MessageResultCode(int buttonSet, int dialogResult);
