#pragma once
// The self-extractor's option block: seven fields behind a 32-bit Windows stub, each the byte
// "@", the field's text (UTF-8) and a zero byte. The block has no count, length or signature.

#include <array>
#include <cstddef>
#include <string>

// Fields 1 to 6 of the block, as the options window or the wizard holds them.
struct SfxOptionTexts {
    std::string title;         // title of the self-extractor's window
    std::string messageTitle;  // title of the message box shown first
    std::string message;       // text of that message box, lines separated by CR LF
    std::string command;       // command run after extraction
    std::string parameters;    // parameters of that command
    std::string defaultFolder; // folder to extract to by default

    std::array<const std::string*, 6> fields() const
    {
        return {&title, &messageTitle, &message, &command, &parameters, &defaultFolder};
    }
};

// The stub reads each field into a buffer of this many characters.
constexpr std::size_t kMaxOptionTextLength = 1024;

// A block is due when a text is not blank once trimmed, or the "no dialog" flag is set.
bool OptionBlockDue(const SfxOptionTexts& texts, bool noDialog);

// The seven fields with the texts untrimmed; 14 bytes plus the byte lengths of the texts.
std::string OptionBlockOf(const SfxOptionTexts& texts, bool noDialog);

// Characters as the user typed them: UTF-8 code points, not bytes.
std::size_t CharacterCount(const std::string& text);

// Raises Exception with the run time's text naming the first field longer than
// kMaxOptionTextLength characters.
void CheckOptionTextLengths(const SfxOptionTexts& texts);
