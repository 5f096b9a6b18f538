#pragma once
// The program's small images, drawn in code so that they need no files: the entry list's four
// state images and the toolbar's glyphs, 16 by 16 pixels each.

#include <QIcon>
#include <QList>
#include <QPixmap>

namespace Glyphs {

// The entry list's state images, by index: 0 a blank page (file), 1 a yellow folder,
// 2 a page with a padlock (file with password), 3 a folder with a padlock.
QList<QPixmap> EntryStateImages();

QPixmap Padlock();    // set password
QPixmap Key();        // remove password
QPixmap CheckMark();  // mark all: a blue check mark
QPixmap Cross();      // delete: a red cross
QPixmap ExeOptions(); // options for EXE files: a program window with a gear
QPixmap Info();       // about: a white "i" on blue

// General options: two glyphs side by side (32 by 16), the left one as shown while enabled,
// the right one as shown while disabled.
QPixmap OptionsPair();
// The pair as an icon: the left glyph for the normal mode, the right one for the disabled mode.
QIcon OptionsIcon();

} // namespace Glyphs
