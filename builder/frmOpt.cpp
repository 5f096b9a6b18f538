/*
 * Builds the general options dialog and connects it to the main window's ZipMaster1 and to the
 * dictionary. FormShow fills the language list, selects the active language, notes it, and loads
 * the slider from the current compression level. Each change the user makes to the list switches
 * the language at once and retranslates both windows, the hints, the menu and the help file. OK
 * stores only the slider level. Cancel switches back to the noted language with the same
 * retranslation.
 */
#include "frmOpt.h"

#include "application.h"
#include "dictionary.h"
#include "forms.h"
#include "multilingual.h"
#include "quillmain.h"
#include "sysutils.h"
#include "zipmaster.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

TfrmOptions::TfrmOptions(QWidget* parent) : NoEscapeDialog(parent)
{
    setObjectName(QStringLiteral("TfrmOptions"));
    setWindowTitle(QStringLiteral("General options for Quillbox"));

    WsLabel2 = named(new QLabel(this), "WsLabel2");
    SetStringId(WsLabel2, 59);
    CBLanguage = named(new QComboBox(this), "CBLanguage");
    // A drop-down list with an editable text field; typing adds no item.
    CBLanguage->setEditable(true);
    CBLanguage->setInsertPolicy(QComboBox::NoInsert);
    CBLanguage->setMinimumWidth(172);
    WsLabel1 = named(new QLabel(this), "WsLabel1");
    SetStringId(WsLabel1, 53);
    WsLabel1->setWordWrap(true);
    WsLabel1->setMinimumWidth(249);
    Label1 = named(new QLabel(QStringLiteral("0"), this), "Label1");
    Label3 = named(new QLabel(QStringLiteral("9"), this), "Label3");
    TrBCompRatio = named(new QSlider(Qt::Horizontal, this), "TrBCompRatio");
    // The range is 0 to 9, and every key or page step moves exactly one level; the labels "0" and
    // "9" sit over the two ends.
    TrBCompRatio->setRange(0, 9);
    TrBCompRatio->setValue(0);
    TrBCompRatio->setSingleStep(1);
    TrBCompRatio->setPageStep(1);
    TrBCompRatio->setTickInterval(1);
    TrBCompRatio->setTickPosition(QSlider::TicksAbove);
    Button1 = named(new QPushButton(this), "Button1");
    SetStringId(Button1, 54);
    Button1->setMinimumWidth(kDialogButtonWidth);
    Button1->setDefault(true);
    Button1->setAutoDefault(false);
    WsButton1 = named(new QPushButton(this), "WsButton1");
    SetStringId(WsButton1, 4);
    WsButton1->setMinimumWidth(kDialogButtonWidth);
    WsButton1->setAutoDefault(false);

    auto* language = new QHBoxLayout;
    language->addWidget(WsLabel2);
    language->addWidget(CBLanguage, 1);

    auto* scale = new QHBoxLayout;
    scale->setContentsMargins(6, 0, 6, 0);
    scale->addWidget(Label1);
    scale->addStretch(1);
    scale->addWidget(Label3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(WsButton1);
    buttons->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 20, 16, 10);
    column->addLayout(language);
    column->addSpacing(16);
    column->addWidget(WsLabel1);
    column->addSpacing(4);
    column->addLayout(scale);
    column->addWidget(TrBCompRatio);
    column->addSpacing(24);
    column->addLayout(buttons);
    // A dialog frame: the size follows the texts of the active language, the user cannot change it.
    column->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(CBLanguage, TrBCompRatio);
    setTabOrder(TrBCompRatio, Button1);
    setTabOrder(Button1, WsButton1);

    // A choice from the list, and every edit of the text field, switch the language. Filling the
    // list in FormShow blocks these signals, so only the user's changes run the switch.
    connect(CBLanguage, &QComboBox::currentIndexChanged, this,
            [this] { guarded([this] { CBLanguageChange(); }); });
    // textEdited fires only for typing, not for programmatic text changes, so filling the list
    // cannot trigger it.
    connect(CBLanguage->lineEdit(), &QLineEdit::textEdited, this,
            [this] { guarded([this] { CBLanguageChange(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(WsButton1, &QPushButton::clicked, this,
            [this] { guarded([this] { WsButton1Click(); }); });

    RefreshTextsOnShow(this);
}

TfrmOptions::~TfrmOptions() = default;

// Sets the translated title once, at creation.
void TfrmOptions::FormCreate() { setWindowTitle(Txt(50)); }

void TfrmOptions::FormShow()
{
    // The blocker lasts until FormShow returns, so clear, addItem and setCurrentIndex never reach
    // CBLanguageChange.
    const QSignalBlocker quiet(CBLanguage);
    CBLanguage->clear();
    // The number of languages is read from text 999. List item i holds text 1000 + i and stands
    // for language i + 1.
    const int languages = StrToInt(Txt(999).toStdString());
    for (int i = 0; i < languages; ++i)
        CBLanguage->addItem(Txt(1000 + i));
    const int active = Dictionary().ActiveLanguage();
    // Language 1 selects index 0. An active language beyond the list, or 0, gives -1 and leaves
    // nothing selected. For example, with 3 items, language 5 gives 5 - 1 = 4, which is not less
    // than 3, so the index is -1.
    CBLanguage->setCurrentIndex(active - 1 < CBLanguage->count() ? active - 1 : -1);
    // Noted on every showing, so Cancel returns to the language that was active when the dialog
    // opened.
    SavedLanguage = active;
    // The track bar puts a level outside 0 ... 9 at the nearer end.
    TrBCompRatio->setValue(ZipForm->ZipMaster1->AddCompLevel);
}

void TfrmOptions::CBLanguageChange()
{
    // The inverse of FormShow's mapping. With no selection, index -1 gives language 0.
    const int language = CBLanguage->currentIndex() + 1;
    Dictionary().SetLanguage(static_cast<std::uint16_t>(language));
    RefreshFormTexts(ZipForm);
    RefreshFormTexts(this);
    ZipForm->TranslateHints();
    setWindowTitle(Txt(50));
    // The help file is the dictionary's name for the new language, inside the program folder.
    Application::instance().setHelpFile(ZipForm->ProgramFolder + QLatin1Char('/') +
                                        Dictionary().GetHelpFileName());
    ZipForm->MenuTranslator1->TranslateMenu();
}

void TfrmOptions::Button1Click()
{
    // Only the level is applied here; any language change was already applied while the dialog was
    // open.
    ZipForm->ZipMaster1->AddCompLevel = TrBCompRatio->value();
    accept();
}

void TfrmOptions::WsButton1Click()
{
    // Restores the language noted at the last showing and repeats the retranslation steps before
    // closing with reject.
    Dictionary().SetLanguage(static_cast<std::uint16_t>(SavedLanguage));
    Application::instance().setHelpFile(ZipForm->ProgramFolder + QLatin1Char('/') +
                                        Dictionary().GetHelpFileName());
    ZipForm->MenuTranslator1->TranslateMenu();
    RefreshFormTexts(ZipForm);
    RefreshFormTexts(this);
    ZipForm->TranslateHints();
    setWindowTitle(Txt(50));
    reject();
}
