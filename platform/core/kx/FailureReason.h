#pragma once
// Why something failed, as the user reads it: one short Chinese sentence chosen from the error,
// then the system's own words in brackets ("磁盘空间不足（No space left on device）"). Every
// message that reports a failed file, lock or database operation ends with one of these. UTF-8.
#include <string>
#include <string_view>

namespace kx {

// The sentence alone for an errno value; "" for 0.
std::string_view ErrnoSentence(int error);
// The sentence and strerror's text in brackets; "" for 0.
std::string ErrnoReason(int error);

// The statuses of the Excel exchange library's Save and Open (libKxXlsRW.so). For a file it could
// not read or write (2, 7) `error` is errno right after the call: its reason when nonzero.
std::string XlsReason(int status, int error);

// SQLite's result codes (primary or extended) name the print-record database's failures.
std::string_view SqliteSentence(int code);
// The sentence and SQLite's own text in brackets (none when the text is empty).
std::string SqliteReason(int code, std::string_view sqliteText);

} // namespace kx
