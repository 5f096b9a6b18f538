#pragma once
// A memo whose text has a maximum length, counted as the option block holds it.

#include <QString>

class QPlainTextEdit;

// The length of a memo text as it is written out: characters (code points), a line break
// counting two, since it is written as CR LF.
int MemoLength(const QString& plainText);

// Cuts whatever is typed or pasted into the memo beyond maxLength characters (MemoLength).
void LimitMemoLength(QPlainTextEdit* memo, int maxLength);
