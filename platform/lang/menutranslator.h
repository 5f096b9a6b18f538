#pragma once
// Gives the items of a menu their captions and hints from the dictionary, by each item's "Tag"
// property, with an accelerator letter unique within the menu.

#include <QMap>
#include <QString>

class QMenu;

class TMenuTranslator {
public:
    explicit TMenuTranslator(QMenu* menu);
    ~TMenuTranslator();
    TMenuTranslator(const TMenuTranslator&) = delete;
    TMenuTranslator& operator=(const TMenuTranslator&) = delete;

    struct Translation {
        int captionId = 0;
        int hintId = 0;
    };
    void addTranslation(int tag, int captionId, int hintId = 0)
    {
        m_translations.insert(tag, {captionId, hintId});
    }

    void TranslateMenu();

    // Every translator alive, for the dictionary loader's retranslation after a load.
    static void TranslateAll();

    // Puts "&" before the first letter of caption that is not in used, escaping other "&".
    static QString withAccelerator(const QString& caption, QString& used);

private:
    QMenu* m_menu;
    QMap<int, Translation> m_translations;
};
