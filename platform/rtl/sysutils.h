#pragma once
// Text helpers of the run time: integer conversion, safe pattern formatting, trim and the path
// text rules. Plain C++ on UTF-8 strings so that the file-format library can use them too.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Leading blanks, then an optional sign and decimal digits within the signed 32-bit range, or
// "$" and hexadecimal digits within 32 bits; nothing may follow. Raises EConvertError otherwise.
std::int32_t StrToInt(std::string_view text);

// Decimal text as the run time writes integers: "-" for negatives, no blanks, no leading zeros.
std::string IntToStr(std::int64_t value);

// Formats a pattern taken from data (the dictionary). Understands "%s", "%N:s" (argument N,
// from 0) and "%%"; any other directive, or a directive without its argument, raises
// EConvertError naming the pattern. Arguments are inserted as they are, never interpreted.
std::string FormatPattern(std::string_view pattern, std::initializer_list<std::string_view> args);
std::string FormatPattern(std::string_view pattern, const std::vector<std::string_view>& args);

// Raises EInOutError with the run time's text for a failed file-system call and its error number.
[[noreturn]] void RaiseInOutError(int systemError);

// Removes leading and trailing characters of codes 0 to 32.
std::string Trim(std::string_view text);

// Path text rules on POSIX paths ("/" is the only delimiter).
// Folder part: "/a/b.zip" -> "/a", "/b.zip" -> "/", "b" -> "".
std::string FolderPart(std::string_view path);
// File-name part: the text after the last "/", or the whole text.
std::string FileNamePart(std::string_view path);
// Replaces the extension after the last "/" by ext, or appends ext when there is none.
std::string ChangeExtension(std::string_view path, std::string_view ext);
