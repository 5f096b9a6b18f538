/*
 * Parses and formats text for the run time and splits POSIX paths on their last "/". Conversion
 * and pattern errors raise EConvertError, and failed file-system calls raise EInOutError. Each is
 * worded from CurrentRuntimeTexts, so it comes in the language the program set. The path helpers
 * work on the text alone and never touch the file system.
 */
#include "sysutils.h"

#include "exceptions.h"
#include "runtimetexts.h"


namespace {

[[noreturn]] void throwInvalidInteger(std::string_view text)
{
    throw EConvertError(FormatPattern(CurrentRuntimeTexts().invalidInteger, {text}));
}

// Gives the value of one hexadecimal digit in either case, or -1, which StrToInt treats as
// invalid.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The caller passes an unsigned char, so UTF-8 bytes of 128 and above count as text and are never
// trimmed.
bool isTrimmed(unsigned char c) { return c <= 32; }

} // namespace

std::int32_t StrToInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    // No sign may come before "$": "-$10" fails at "$" in the decimal loop.
    if (i < text.size() && text[i] == '$') {
        ++i;
        if (i == text.size())
            throwInvalidInteger(text);
        std::uint64_t value = 0;
        for (; i < text.size(); ++i) {
            const int digit = hexDigit(text[i]);
            if (digit < 0)
                throwInvalidInteger(text);
            value = value * 16 + static_cast<unsigned>(digit);
            if (value > 0xFFFFFFFFull)
                throwInvalidInteger(text);
        }
        // Values above 0x7FFFFFFF wrap to negatives, so "$FFFFFFFF" gives -1.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        throwInvalidInteger(text);
    std::int64_t value = 0;
    // The negative limit is one larger so that "-2147483648" parses: value reaches 2147483648, is
    // not above the limit, and is negated to the 32-bit minimum. Checking after each digit keeps
    // value far from int64 overflow.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            throwInvalidInteger(text);
        value = value * 10 + (text[i] - '0');
        if (value > limit)
            throwInvalidInteger(text);
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

std::string FormatPattern(std::string_view pattern, std::initializer_list<std::string_view> args)
{
    return FormatPattern(pattern, std::vector<std::string_view>(args));
}

std::string FormatPattern(std::string_view pattern, const std::vector<std::string_view>& argv)
{
    auto invalid = [&]() -> EConvertError {
        std::string text = CurrentRuntimeTexts().invalidFormat;
        // Built by hand: this is the error path of the formatter itself.
        const auto at = text.find("%s");
        text.replace(at, 2, pattern);
        return EConvertError(text);
    };

    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (++i == pattern.size())
            throw invalid();
        if (pattern[i] == '%') {
            out += '%';
            continue;
        }
        // Without an index, a directive takes the argument after the previous one, numbered or
        // not: "%1:s %s" with a, b, c gives "b c".
        std::size_t index = next;
        if (pattern[i] >= '0' && pattern[i] <= '9') {
            std::size_t n = 0;
            // The n < 1000 bound caps the index: a fifth digit stops the loop on a digit, so the
            // ":" check below rejects the directive.
            while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9' && n < 1000)
                n = n * 10 + static_cast<std::size_t>(pattern[i++] - '0');
            if (i >= pattern.size() || pattern[i] != ':')
                throw invalid();
            ++i;
            index = n;
        }
        if (i >= pattern.size() || (pattern[i] != 's' && pattern[i] != 'S'))
            throw invalid();
        if (index >= argv.size())
            throw invalid();
        out += argv[index];
        next = index + 1;
    }
    return out;
}

void RaiseInOutError(int systemError)
{
    throw EInOutError(FormatPattern(CurrentRuntimeTexts().inOutError, {std::to_string(systemError)}));
}

std::string Trim(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isTrimmed(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && isTrimmed(static_cast<unsigned char>(text[end - 1])))
        --end;
    return std::string(text.substr(begin, end - begin));
}

std::string FolderPart(std::string_view path)
{
    // Doubled delimiters are kept whole: "a//b" gives "a//", since its last "/" follows another.
    const auto last = path.rfind('/');
    if (last == std::string_view::npos)
        return {};
    // The delimiter stays when it is the first character or follows another one: "/" and "//".
    if (last == 0 || path[last - 1] == '/')
        return std::string(path.substr(0, last + 1));
    return std::string(path.substr(0, last));
}

std::string FileNamePart(std::string_view path)
{
    const auto last = path.rfind('/');
    return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::string ChangeExtension(std::string_view path, std::string_view ext)
{
    const auto slash = path.rfind('/');
    // Only a dot after the last "/" starts an extension: "/a.d/b" with ".txt" gives "/a.d/b.txt",
    // and "a.tar.gz" with ".zip" gives "a.tar.zip".
    const auto dot = path.rfind('.');
    const bool hasExtension =
        dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
    std::string result(hasExtension ? path.substr(0, dot) : path);
    result += ext;
    return result;
}
