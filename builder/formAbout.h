#pragma once
// The about box: product name, version, icon, a few fixed lines, text 30 and two links.

#include "dialogbase.h"

#include <functional>

class QLabel;
class QPushButton;
class QUrl;

// Opens a link target through the desktop. Tests replace it so that no browser or mail program
// starts; an empty function restores the desktop's opener.
using LinkOpener = std::function<void(const QUrl&)>;
void SetLinkOpener(LinkOpener opener);

class TfrmAbout : public NoEscapeDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);
    ~TfrmAbout() override;

    // Handlers.
    void FormCreate();
    void FormShow() override;
    void butOKClick();

    QLabel* Image1 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* WsLabel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* URLLabel1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* URLLabel2 = nullptr;
    QPushButton* butOK = nullptr;
};
