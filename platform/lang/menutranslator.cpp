/*
 * Each translator adds itself to a process-wide list when constructed and removes itself when
 * destroyed, so TranslateAll reaches only live translators. TranslateMenu looks up each action's
 * Tag in its map, then sets the caption with an accelerator and uses the hint as both status tip
 * and tool tip.
 */
#include "menutranslator.h"

#include "dictionary.h"

#include <QAction>
#include <QMenu>
#include <QVariant>

#include <algorithm>
#include <vector>

namespace {
std::vector<TMenuTranslator*>& translators()
{
    static std::vector<TMenuTranslator*> all;
    return all;
}
} // namespace

TMenuTranslator::TMenuTranslator(QMenu* menu) : m_menu(menu) { translators().push_back(this); }

TMenuTranslator::~TMenuTranslator()
{
    auto& all = translators();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

// For example, "Save & Close" with used "S" becomes "Save && Close". S is taken, so 'a' gets the
// mark: "S&ave && Close", and used becomes "SA".
QString TMenuTranslator::withAccelerator(const QString& caption, QString& used)
{
    QString plain = caption;
    plain.replace(QLatin1String("&"), QLatin1String("&&"));
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const QChar c = plain[i];
        // The doubled "&" is not a letter, so it is never chosen.
        if (!c.isLetterOrNumber() || used.contains(c.toUpper()))
            continue;
        used += c.toUpper();
        return plain.left(i) + QLatin1Char('&') + plain.mid(i);
    }
    return plain;
}

void TMenuTranslator::TranslateMenu()
{
    // Starts empty for each menu, so accelerators are unique only within one menu.
    QString used;
    for (QAction* action : m_menu->actions()) {
        const QVariant tag = action->property("Tag");
        if (!tag.isValid() || !m_translations.contains(tag.toInt()))
            continue;
        const Translation t = m_translations.value(tag.toInt());
        action->setText(withAccelerator(Txt(t.captionId), used));
        // A hint id of 0 yields an empty tip.
        const QString hint = Txt(t.hintId);
        action->setStatusTip(hint);
        action->setToolTip(hint);
    }
}

void TMenuTranslator::TranslateAll()
{
    for (TMenuTranslator* t : translators())
        t->TranslateMenu();
}
