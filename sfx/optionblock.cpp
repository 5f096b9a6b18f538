/*
 * Tests whether the self-extractor needs an option block, builds it and checks its lengths.
 * CheckOptionTextLengths counts UTF-8 characters, since the stub's limit is in characters.
 */
#include "optionblock.h"

#include "exceptions.h"
#include "runtimetexts.h"
#include "sysutils.h"

bool OptionBlockDue(const SfxOptionTexts& texts, bool noDialog)
{
    // A text of blanks only does not make a block due; noDialog alone does.
    for (const std::string* text : texts.fields())
        if (!Trim(*text).empty())
            return true;
    return noDialog;
}

std::string OptionBlockOf(const SfxOptionTexts& texts, bool noDialog)
{
    std::string block;
    const auto addField = [&block](const std::string& text) {
        block += '@';
        block += text;
        block += '\0';
    };
    for (const std::string* text : texts.fields())
        addField(*text);
    // The seventh field holds "1" for no dialog, else nothing.
    addField(noDialog ? "1" : "");
    return block;
}

std::size_t CharacterCount(const std::string& text)
{
    std::size_t count = 0;
    // "é1" is the bytes C3 A9 31: A9 is a continuation byte, so the count is 2.
    for (const char c : text)
        // Continuation bytes belong to the character their lead byte starts.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

void CheckOptionTextLengths(const SfxOptionTexts& texts)
{
    const auto fields = texts.fields();
    // Index i names the field in fields() order, so optionFieldNames must follow that order.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (CharacterCount(*fields[i]) > kMaxOptionTextLength)
            throw Exception(FormatPattern(CurrentRuntimeTexts().optionTextTooLong,
                                          {CurrentRuntimeTexts().optionFieldNames[i]}));
}
