/*
 * Builds the about dialog as one column: an icon painted at run time beside the name and version,
 * fixed text lines, translated text 30, two link labels and a centred OK button. Link clicks go
 * through one process-wide opener that SetLinkOpener can replace; while it is empty, the desktop
 * opens the target. The title is replaced by text 29 at each showing, and OK closes the dialog
 * with accept.
 */
#include "formAbout.h"

#include "application.h"
#include "dictionary.h"
#include "multilingual.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

LinkOpener& linkOpener()
{
    // A function-local static, created empty on first use and shared by SetLinkOpener and
    // openLink.
    static LinkOpener opener;
    return opener;
}

void openLink(const QUrl& target)
{
    // An empty std::function tests false, so the desktop is used until an opener is set, and again
    // after an empty one is set.
    if (linkOpener())
        linkOpener()(target);
    else
        QDesktopServices::openUrl(target);
}

// A link: the caption in blue, underlined, with the hand cursor; a click opens "mailto:" and
// the caption for a mail link, the caption itself for a web link.
class LinkLabel : public QLabel {
public:
    enum class Kind { Mail, Web };

    LinkLabel(const QString& caption, Kind kind, QWidget* parent)
        : QLabel(caption, parent), m_kind(kind)
    {
        QFont underlined = font();
        underlined.setUnderline(true);
        setFont(underlined);
        QPalette blue = palette();
        blue.setColor(QPalette::WindowText, Qt::blue);
        setPalette(blue);
        setCursor(Qt::PointingHandCursor);
    }

    QUrl target() const
    {
        // The target is built from the label's current text at click time, so changing the caption
        // also changes where the link leads.
        return m_kind == Kind::Mail ? QUrl(QStringLiteral("mailto:") + text()) : QUrl(text());
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Opens only for a left-button release inside the label, so a press that is dragged off
        // the label opens nothing. The base handler runs in every case.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            guarded([this] { openLink(target()); });
        QLabel::mouseReleaseEvent(event);
    }

private:
    Kind m_kind;
};

// The program's icon, drawn: a box with a quill across it.
QPixmap productIcon()
{
    // A transparent 40 by 40 canvas, shown centred in the 41 by 41 Image1 label.
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x6b, 0x45, 0x1c), 1.5));
    p.setBrush(QColor(0xd9, 0xa4, 0x5b));
    // The rectangle is the front of the box and the polygon is its top face, sharing the
    // rectangle's upper edge at y 17.
    p.drawRect(QRectF(5, 17, 26, 19));
    p.setBrush(QColor(0xc0, 0x8a, 0x44));
    p.drawPolygon(QPolygonF({QPointF(5, 17), QPointF(31, 17), QPointF(35, 12), QPointF(9, 12)}));
    QPainterPath quill;
    // The quill is one closed shape made of two cubic curves between (14,30) and the tip at
    // (37,3); the line below it, down to (11,34), is drawn with the same pen.
    quill.moveTo(14, 30);
    quill.cubicTo(20, 18, 30, 8, 37, 3);
    quill.cubicTo(34, 12, 26, 22, 14, 30);
    p.setPen(QPen(QColor(0x20, 0x40, 0x80), 1));
    p.setBrush(QColor(0xf4, 0xf4, 0xff));
    p.drawPath(quill);
    p.drawLine(QPointF(14, 30), QPointF(11, 34));
    return pixmap;
}

} // namespace

// Moves the new opener into the shared static, so later clicks use it.
void SetLinkOpener(LinkOpener opener) { linkOpener() = std::move(opener); }

TfrmAbout::TfrmAbout(QWidget* parent) : NoEscapeDialog(parent)
{
    setObjectName(QStringLiteral("TfrmAbout"));
    setWindowTitle(QStringLiteral("About Quillbox"));

    // named gives each control its layout name as its object name.
    Image1 = named(new QLabel(this), "Image1");
    Image1->setPixmap(productIcon());
    Image1->setFixedSize(41, 41);
    Image1->setAlignment(Qt::AlignCenter);
    Label5 = named(new QLabel(QStringLiteral("Quillbox"), this), "Label5");
    QFont bold = Label5->font();
    bold.setBold(true);
    Label5->setFont(bold);
    Label4 = named(new QLabel(QStringLiteral("Version " QB_VERSION), this), "Label4");
    Label3 = named(new QLabel(QStringLiteral("© 2026 The Quillbox developers"), this), "Label3");
    Label6 = named(new QLabel(QStringLiteral("Uses libzip and zlib"), this), "Label6");
    Label7 = named(new QLabel(QStringLiteral("Built with Qt %1").arg(QLatin1String(QT_VERSION_STR)),
                              this),
                   "Label7");
    WsLabel1 = named(new QLabel(this), "WsLabel1");
    SetStringId(WsLabel1, 30);
    Label1 = named(new QLabel(QStringLiteral("e-mail:"), this), "Label1");
    URLLabel1 = named(new LinkLabel(QStringLiteral("quillbox@example.org"),
                                    LinkLabel::Kind::Mail, this),
                      "URLLabel1");
    Label2 = named(new QLabel(QStringLiteral("www:"), this), "Label2");
    URLLabel2 = named(new LinkLabel(QStringLiteral("https://quillbox.example.org"),
                                    LinkLabel::Kind::Web, this),
                      "URLLabel2");
    butOK = named(new QPushButton(this), "butOK");
    SetStringId(butOK, 54);
    butOK->setMinimumWidth(kDialogButtonWidth);
    // Enter presses OK because it is the default button. With autoDefault off, focus on the link
    // labels cannot move that role elsewhere. Escape is swallowed by NoEscapeDialog.
    butOK->setDefault(true);
    butOK->setAutoDefault(false);

    auto* nameLines = new QVBoxLayout;
    nameLines->setSpacing(4);
    nameLines->addWidget(Label5);
    nameLines->addWidget(Label4);
    nameLines->addStretch(1);
    auto* heading = new QHBoxLayout;
    heading->addWidget(Image1, 0, Qt::AlignTop);
    heading->addLayout(nameLines, 1);

    auto* links = new QGridLayout;
    links->addWidget(Label1, 0, 0);
    links->addWidget(URLLabel1, 0, 1);
    links->addWidget(Label2, 1, 0);
    links->addWidget(URLLabel2, 1, 1);
    links->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(butOK);
    buttons->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 12);
    column->addLayout(heading);
    column->addSpacing(6);
    column->addWidget(Label3);
    column->addWidget(Label6);
    column->addWidget(Label7);
    column->addSpacing(12);
    column->addWidget(WsLabel1);
    // The stretch takes any extra height when the dialog grows, which keeps the links and OK at
    // the bottom.
    column->addStretch(1);
    column->addSpacing(12);
    column->addLayout(links);
    column->addSpacing(12);
    column->addLayout(buttons);

    // The click handler runs inside guarded, like every handler in these dialogs.
    connect(butOK, &QPushButton::clicked, this, [this] { guarded([this] { butOKClick(); }); });

    RefreshTextsOnShow(this);
    resize(265, 296);
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::FormCreate() {}

// NoEscapeDialog calls this on every showing started by the program, so it overrides the fixed
// title set in the constructor.
void TfrmAbout::FormShow() { setWindowTitle(Txt(29)); }

// Closes the dialog with the Accepted result.
void TfrmAbout::butOKClick() { accept(); }
