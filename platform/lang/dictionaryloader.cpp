/*
 * Records the name, and when it names an existing file that loads, applies the help-text id and
 * the stored language, then retranslates every live menu and every top-level window.
 */
#include "dictionaryloader.h"

#include "dictionary.h"
#include "menutranslator.h"
#include "multilingual.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>

void TDictionaryLoader::setFileName(const QString& fileName)
{
    // The new name is kept even when nothing loads.
    RunTimeFileName = fileName;
    if (!QFileInfo(fileName).isFile())
        return;
    TDictionary& dictionary = Dictionary();
    if (!dictionary.loadFromFile(fileName))
        return;
    dictionary.setHelpFileStringId(HelpFileStringId);
    dictionary.SetLanguage(static_cast<std::uint16_t>(ActiveLanguage));
    TMenuTranslator::TranslateAll();
    for (QWidget* window : QApplication::topLevelWidgets())
        RefreshFormTexts(window);
}
