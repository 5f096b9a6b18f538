#include "messagebox.h"

#include "application.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>

#include <cmath>
#include <memory>

namespace {

MessageScript* g_script = nullptr;

ModalResult resultOf(MsgButton button)
{
    switch (button) {
    case MsgButton::OK: return ModalResult::OK;
    case MsgButton::Cancel: return ModalResult::Cancel;
    case MsgButton::Yes: return ModalResult::Yes;
    case MsgButton::No: return ModalResult::No;
    }
    return ModalResult::None;
}

QMessageBox::Icon iconOf(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Error: return QMessageBox::Critical;
    case MsgKind::Warning: return QMessageBox::Warning;
    case MsgKind::Information: return QMessageBox::Information;
    case MsgKind::Confirmation: return QMessageBox::Question;
    case MsgKind::Plain: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

const char* kindName(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Error: return "error";
    case MsgKind::Warning: return "warning";
    case MsgKind::Information: return "information";
    case MsgKind::Confirmation: return "confirmation";
    case MsgKind::Plain: return "plain";
    }
    return "plain";
}

// Runs of the real programs in tests: see QB_TEST_MESSAGE_LOG in the header.
bool logInsteadOfShowing(const MessageRequest& request)
{
    const QString logFile = qEnvironmentVariable("QB_TEST_MESSAGE_LOG");
    if (logFile.isEmpty())
        return false;
    QFile log(logFile);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        QString text = request.text;
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('\n'), QLatin1String("\\n"));
        log.write(QStringLiteral("%1\t%2\t%3\n")
                      .arg(QLatin1String(kindName(request.kind)), request.caption, text)
                      .toUtf8());
    }
    return true;
}

// Notes a close by the title bar's close box, which arrives as a close event; buttons and
// Escape end the box without one.
class CloseBoxWatch : public QObject {
public:
    bool closed = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            closed = true;
        return false;
    }
};

// The box's text, plain, wrapped at spaces and, where a word (a path) is wider than the box may
// grow, within that word: QMessageBox's label wraps at spaces only and cuts such a word off at
// its edge. The text can be selected, and a copy is the text as given, with nothing inserted.
class MessageText : public QTextEdit {
public:
    MessageText(const QString& text, const QFont& font, QWidget* parent) : QTextEdit(parent)
    {
        setObjectName(QStringLiteral("MessageText"));
        setFont(font);
        setPlainText(text);
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Enter and Escape stay the box's, even while the text has the focus.
        setFocusPolicy(Qt::ClickFocus);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // No scroll bar unless setLimits finds the text taller than the box may grow. Qt's
        // as-needed bar stays once a passing size of the window has shown it (a window system
        // may first report a new window at another size): the text it narrows then needs it.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document()->setDocumentMargin(0);
        // Drawn as the label it stands in for: no field behind it, the label's colour.
        viewport()->setAutoFillBackground(false);
        QPalette colours = palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            colours.setColor(group, QPalette::Text, colours.color(group, QPalette::WindowText));
        setPalette(colours);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // The room the box may give the text: wider paragraphs wrap; taller text scrolls, so the box
    // stays on the screen, with the scroll bar in the text's width from the first showing on.
    void setLimits(int width, int height)
    {
        m_widthLimit = width;
        m_heightLimit = height;
        m_scrolls = false;
        m_scrolls = textHeight(sizeHint().width()) > m_heightLimit;
        setVerticalScrollBarPolicy(m_scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return qMin(textHeight(width), m_heightLimit); }
    QSize sizeHint() const override
    {
        const int width =
            qMin(int(std::ceil(laidOut(-1)->idealWidth())) + barWidth(), m_widthLimit) +
            contentsMargins().left() + contentsMargins().right();
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->ignore();
            return;
        default:
            QTextEdit::keyPressEvent(event);
        }
    }

private:
    // What the scroll bar takes from the text's width while it shows.
    int barWidth() const { return m_scrolls ? verticalScrollBar()->sizeHint().width() : 0; }

    // The height all of the text needs in a view of that width.
    int textHeight(int width) const
    {
        const QMargins margins = contentsMargins();
        const int textWidth = width - margins.left() - margins.right() - barWidth();
        return int(std::ceil(laidOut(textWidth)->size().height())) + margins.top() +
               margins.bottom();
    }

    // The text laid out at that width, in the view's font; below 0 each paragraph on one line.
    std::unique_ptr<QTextDocument> laidOut(int width) const
    {
        std::unique_ptr<QTextDocument> copy(document()->clone());
        copy->setDefaultFont(font());
        copy->setDocumentMargin(0);
        QTextOption option = copy->defaultTextOption();
        option.setWrapMode(width < 0 ? QTextOption::NoWrap
                                     : QTextOption::WrapAtWordBoundaryOrAnywhere);
        copy->setDefaultTextOption(option);
        copy->setTextWidth(width < 0 ? -1 : qMax(width, 1));
        return copy;
    }

    int m_widthLimit = QWIDGETSIZE_MAX;
    int m_heightLimit = QWIDGETSIZE_MAX;
    bool m_scrolls = false;
};

// Puts the text view where the box's label stands; the label stays, hidden, as the box's text.
// A box whose label cannot be found keeps showing the label.
void ShowTextWrapped(QMessageBox& box, const QString& text)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    const int index = label && grid ? grid->indexOf(label) : -1;
    if (index < 0)
        return;
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    // The style may give the box and its label their font and margins as it polishes them:
    // everything below is measured as it will be drawn.
    box.ensurePolished();
    auto* view = new MessageText(text, label->font(), &box);
    label->hide();
    grid->addWidget(view, row, column, rowSpan, columnSpan);
    view->ensurePolished();

    // The box grows to fit the text on one line, up to the width QMessageBox gives a long
    // sentence (half the screen, at most 500 pixels); beyond it the text wraps. What the box
    // needs beside the text (icon, margins) is measured with a text known to be wider.
    constexpr int kProbeWidth = 20000;
    view->setMinimumWidth(kProbeWidth);
    grid->invalidate();
    const int besideText = grid->totalMinimumSize().width() - kProbeWidth;
    view->setMinimumWidth(0);
    grid->invalidate();
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int boxWidth = qMin(available.width() / 2, 500);
    constexpr int kNarrowest = 120;
    view->setLimits(qMax(boxWidth - besideText, kNarrowest),
                    qMax(available.height() / 2, view->fontMetrics().lineSpacing() * 3));
}

} // namespace

MessageScript::MessageScript() : m_previous(g_script) { g_script = this; }

MessageScript::~MessageScript() { g_script = m_previous; }

MessageScript* MessageScript::active() { return g_script; }

QStringList MessageScript::texts() const
{
    QStringList list;
    for (const auto& r : m_shown)
        list << r.text;
    return list;
}

ModalResult MessageScript::take(const MessageRequest& request)
{
    m_shown.push_back(request);
    if (m_hook)
        m_hook(request);
    if (m_answers.empty())
        return resultOf(request.defaultButton);
    const ModalResult result = m_answers.front();
    m_answers.pop_front();
    return result;
}

ModalResult ShowMessage(const MessageRequest& request)
{
    if (MessageScript* script = MessageScript::active())
        return script->take(request);
    if (logInsteadOfShowing(request))
        return resultOf(request.defaultButton);

    QMessageBox box(iconOf(request.kind), request.caption, request.text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    struct Entry {
        MsgButton button;
        QMessageBox::StandardButton standard;
        QString text;
    };
    const Entry entries[] = {
        {MsgButton::Yes, QMessageBox::Yes, request.yesText},
        {MsgButton::No, QMessageBox::No, request.noText},
        {MsgButton::OK, QMessageBox::Ok, request.okText},
        {MsgButton::Cancel, QMessageBox::Cancel, request.cancelText},
    };
    QAbstractButton* escapeButton = nullptr;
    for (const auto& e : entries) {
        if (!request.buttons.testFlag(e.button))
            continue;
        QPushButton* b = box.addButton(e.standard);
        if (!e.text.isEmpty())
            b->setText(e.text);
        if (e.button == request.defaultButton)
            box.setDefaultButton(b);
        if (resultOf(e.button) == request.escapeResult)
            escapeButton = b;
    }
    // Without an Escape answer the box ignores Escape; QMessageBox would otherwise pick one.
    QPushButton* sink = nullptr;
    if (!escapeButton) {
        sink = box.addButton(QString(), QMessageBox::RejectRole);
        sink->hide();
        escapeButton = sink;
    }
    box.setEscapeButton(escapeButton);
    ShowTextWrapped(box, request.text);
    // The title bar's close box answers as the default button does; QMessageBox alone would take
    // it for Escape.
    CloseBoxWatch closeBox;
    box.installEventFilter(&closeBox);
    for (;;) {
        closeBox.closed = false;
        box.exec();
        if (closeBox.closed)
            return resultOf(request.defaultButton);
        QAbstractButton* clicked = box.clickedButton();
        if (clicked && clicked == sink)
            continue; // Escape pressed where Escape answers nothing.
        for (const auto& e : entries)
            if (clicked && box.button(e.standard) == clicked)
                return resultOf(e.button);
        return request.escapeResult;
    }
}

ModalResult ShowMessage(const QString& text, MsgKind kind, MsgButtons buttons,
                        MsgButton defaultButton, ModalResult escapeResult)
{
    MessageRequest request;
    request.caption = Application::instance().title();
    request.text = text;
    request.kind = kind;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    request.escapeResult = escapeResult;
    return ShowMessage(request);
}
