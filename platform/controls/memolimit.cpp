/*
 * Counts a memo's length as it is written out and trims each insertion that pushes the memo past
 * its limit, removing characters backwards from the end of what was inserted.
 */
#include "memolimit.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// Cuts what was just inserted at position so that the memo stays within its limit; a surrogate
// pair goes as one character.
void keepWithinLimit(QPlainTextEdit* memo, int maxLength, int position, int added)
{
    const QString text = memo->toPlainText();
    int excess = MemoLength(text) - maxLength;
    // The removal below raises contentsChange again with nothing added, and that call returns
    // here.
    if (excess <= 0 || added <= 0)
        return;
    const int end = std::min<int>(position + added, static_cast<int>(text.size()));
    int start = end;
    while (excess > 0 && start > position) {
        const QChar c = text[start - 1];
        int width = 1;
        if (c.isLowSurrogate() && start - 2 >= position && text[start - 2].isHighSurrogate())
            width = 2;
        // Example: limit 5, "abc" with "d\ne" pasted at 3 gives length 7 and excess 2; "e" goes
        // (excess 1), then the break counting 2 (excess -1), leaving "abcd".
        excess -= c == QLatin1Char('\n') ? 2 : 1;
        start -= width;
    }
    QTextCursor cursor(memo->document());
    // The cut joins the preceding edit block, so undo treats it as part of the insertion.
    cursor.joinPreviousEditBlock();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
}

} // namespace

int MemoLength(const QString& plainText)
{
    int length = 0;
    for (qsizetype i = 0; i < plainText.size(); ++i) {
        const QChar c = plainText[i];
        if (c.isHighSurrogate() && i + 1 < plainText.size() && plainText[i + 1].isLowSurrogate())
            ++i;
        length += c == QLatin1Char('\n') ? 2 : 1;
    }
    return length;
}

void LimitMemoLength(QPlainTextEdit* memo, int maxLength)
{
    QObject::connect(memo->document(), &QTextDocument::contentsChange, memo,
                     [memo, maxLength](int position, int, int added) {
                         keepWithinLimit(memo, maxLength, position, added);
                     });
}
