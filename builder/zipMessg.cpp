#include "zipMessg.h"

#include "application.h"
#include "dictionary.h"
#include "forms.h"
#include "multilingual.h"
#include "quillmain.h"
#include "zipmaster.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

TMsgForm::TMsgForm(QWidget* parent) : NoEscapeDialog(parent)
{
    setObjectName(QStringLiteral("TMsgForm"));
    setWindowTitle(QStringLiteral("Progress"));
    setModal(false);

    WsLabel1 = named(new QLabel(QStringLiteral("File:"), this), "WsLabel1");
    SetStringId(WsLabel1, 26);
    FileBeingZipped = named(new QLabel(this), "FileBeingZipped");
    // No automatic sizing: a long name must not widen the window.
    FileBeingZipped->setFixedWidth(369);
    FileBeingZipped->setTextFormat(Qt::PlainText);
    ProgressBar1 = named(new QProgressBar(this), "ProgressBar1");
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setMinimumWidth(401);
    ProgressBar1->setFixedHeight(17);
    Button1 = named(new QPushButton(QStringLiteral("&Cancel"), this), "Button1");
    SetStringId(Button1, 4);
    Button1->setMinimumWidth(kDialogButtonWidth);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 8, 13, 9);
    grid->setHorizontalSpacing(13);
    grid->setVerticalSpacing(10);
    grid->addWidget(WsLabel1, 0, 0);
    grid->addWidget(FileBeingZipped, 0, 1);
    grid->addWidget(ProgressBar1, 1, 0, 1, 2);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(Button1);
    buttonRow->addStretch(1);
    grid->addLayout(buttonRow, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // A dialog frame: the size follows the contents, the user cannot change it.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    SetDisplay(ProgressDisplay{});

    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    RefreshTextsOnShow(this);
}

TMsgForm::~TMsgForm() = default;

void TMsgForm::FormCreate() {}

void TMsgForm::FormShow() { setWindowTitle(Txt(34)); }

void TMsgForm::Button1Click() { ZipForm->ZipMaster1->CancelRequested = true; }

ProgressDisplay TMsgForm::Display() const { return m_display; }

void TMsgForm::KeepDisplay(const ProgressDisplay& display)
{
    m_display = display;
    m_widgetsBehind = true;
}

bool TMsgForm::event(QEvent* event)
{
    // Sent when a modal window opens: the box's own event loop paints this window next.
    if (event->type() == QEvent::WindowBlocked)
        ShowDisplay();
    return NoEscapeDialog::event(event);
}

void TMsgForm::ShowDisplay()
{
    if (m_widgetsBehind)
        SetDisplay(m_display);
}

void TMsgForm::SetDisplay(const ProgressDisplay& display)
{
    m_display = display;
    m_widgetsBehind = false;
    FileBeingZipped->setText(display.FileLabel);
    if (ProgressBar1->minimum() == display.Bar.Min && ProgressBar1->maximum() == display.Bar.Max &&
        ProgressBar1->value() == display.Bar.Position)
        return;
    // QProgressBar repaints at once (a round trip to the display) whenever its value moves a
    // chunk; with updates off it only marks itself for the next time window events run.
    ProgressBar1->setUpdatesEnabled(false);
    // The range first: QProgressBar ignores a value outside its range.
    ProgressBar1->setRange(display.Bar.Min, display.Bar.Max);
    ProgressBar1->setValue(display.Bar.Position);
    ProgressBar1->setUpdatesEnabled(true);
}
