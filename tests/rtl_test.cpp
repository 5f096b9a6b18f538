// Integer conversion, pattern formatting and the path text rules, each as one table.

#include "exceptions.h"
#include "runtimetexts.h"
#include "sysutils.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// One row of the conversion table: the input text and either the int32 it must yield or nullopt
// when StrToInt must raise EConvertError.
struct IntCase {
    const char* text;
    std::optional<std::int32_t> value; // nullopt: the conversion error
};

// The rows accept leading blanks and a sign. A $ prefix means up to eight hex digits read as a
// 32-bit pattern, so "$FFFFFFFF" yields -1. Trailing blanks, a leading tab, "0x" and anything
// outside the int32 range are refused. The minimum is written as -2147483647 - 1 because the
// literal 2147483648 does not fit an int.
const IntCase kIntCases[] = {
    {"0", 0},
    {"9", 9},
    {" 7", 7},
    {"   -3", -3},
    {"+12", 12},
    {"$A", 10},
    {"$a", 10},
    {"$FFFFFFFF", -1},
    {"$7FFFFFFF", 2147483647},
    {"2147483647", 2147483647},
    {"-2147483648", -2147483647 - 1},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"$100000000", std::nullopt},
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"-", std::nullopt},
    {"$", std::nullopt},
    {"abc", std::nullopt},
    {"7 ", std::nullopt},
    {"n0", std::nullopt},
    {"1.5", std::nullopt},
    {"\t7", std::nullopt},
    {"0x10", std::nullopt},
};

TEST(StrToInt, ConvertsOrRaisesTheConversionError)
{
    // The expected messages are English and the language is process-wide, so it is set first in
    // case another test left it German.
    SetRuntimeLanguage(RuntimeLanguage::English);
    for (const auto& c : kIntCases) {
        // The brackets make leading or trailing blanks of the input visible in a failure's trace.
        SCOPED_TRACE(std::string("text: [") + c.text + "]");
        if (c.value) {
            EXPECT_EQ(StrToInt(c.text), *c.value);
        } else {
            try {
                StrToInt(c.text);
                ADD_FAILURE() << "no error";
            } catch (const EConvertError& e) {
                // The message must quote the input verbatim, blanks included.
                EXPECT_EQ(e.message(), std::string("'") + c.text + "' is not a valid integer value");
            }
        }
    }
}

TEST(StrToInt, SpeaksGermanInTheWizard)
{
    SetRuntimeLanguage(RuntimeLanguage::German);
    try {
        StrToInt("abc");
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.message(), "'abc' ist kein gültiger Integerwert");
    }
    // The process-wide language is restored so the tests that follow see English messages.
    SetRuntimeLanguage(RuntimeLanguage::English);
}

TEST(FormatPattern, FormatsSafelyAndRejectsMalformedPatterns)
{
    struct Case {
        const char* pattern;
        std::initializer_list<std::string_view> args;
        const char* expected; // nullptr: the format error
    };
    // The rows cover positional indexes such as %1:s, the %% escape and unused arguments. They
    // also check that argument text holding directives is copied verbatim. The refused patterns
    // are: too few arguments, %d, %n, a lone trailing %, an index past the arguments, and an
    // unknown letter.
    const Case cases[] = {
        {"File %s exists", {"/a/b.exe"}, "File /a/b.exe exists"},
        {"%s and %s", {"x", "y"}, "x and y"},
        {"%1:s before %0:s", {"x", "y"}, "y before x"},
        {"100%% done", {}, "100% done"},
        {"no directives", {"unused"}, "no directives"},
        {"arg holds %s", {"%s %d %n"}, "arg holds %s %d %n"},
        {"%s %s", {"only one"}, nullptr},
        {"%d", {"1"}, nullptr},
        {"%n", {"1"}, nullptr},
        {"trailing %", {}, nullptr},
        {"%5:s", {"a"}, nullptr},
        {"%x", {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        if (c.expected) {
            EXPECT_EQ(FormatPattern(c.pattern, c.args), c.expected);
        } else {
            try {
                FormatPattern(c.pattern, c.args);
                ADD_FAILURE() << "no error";
            } catch (const EConvertError& e) {
                // For a refused pattern only the presence of the pattern in the message is
                // checked, not the message's wording.
                EXPECT_NE(e.message().find(c.pattern), std::string::npos) << e.message();
            }
        }
    }
}

TEST(PathRules, FolderFileNameExtensionAndTrim)
{
    struct Case {
        const char* text;
        const char* folder;
        const char* name;
        const char* zip; // extension changed to .zip
    };
    // FolderPart drops the trailing slash except for the root. An extension is only looked for
    // after the last slash, so "/a.d/report" gains one. Only the last dot's part is replaced
    // ("data.tar.gz" becomes "data.tar.zip"). "C:b" is a plain name, with no drive.
    const Case cases[] = {
        {"/a/b.zip", "/a", "b.zip", "/a/b.zip"},
        {"/b.zip", "/", "b.zip", "/b.zip"},
        {"b", "", "b", "b.zip"},
        {"/", "/", "", "/.zip"},
        {"/out/", "/out", "", "/out/.zip"},
        {"sub/report", "sub", "report", "sub/report.zip"},
        {"/a.d/report", "/a.d", "report", "/a.d/report.zip"},
        {"my.backup", "", "my.backup", "my.zip"},
        {"data.tar.gz", "", "data.tar.gz", "data.tar.zip"},
        {"C:b", "", "C:b", "C:b.zip"},
        {"", "", "", ".zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FolderPart(c.text), c.folder);
        EXPECT_EQ(FileNamePart(c.text), c.name);
        EXPECT_EQ(ChangeExtension(c.text, ".zip"), c.zip);
    }
    EXPECT_EQ(Trim("  report \t\r\n"), "report");
    // The four bytes hold a NUL and a 0x1f control character around "x". Both are trimmed, so Trim
    // removes control characters as well as blanks.
    EXPECT_EQ(Trim(std::string("\0 x\x1f", 4)), "x");
    EXPECT_EQ(Trim("   "), "");
}

} // namespace
