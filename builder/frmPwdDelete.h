#pragma once
// The remove-password window: empties the password of the marked entries or of all entries.

#include "dialogbase.h"
#include "possaver.h"

class QPushButton;
class QRadioButton;

class TfrmDeletePwd : public NoEscapeDialog {
    Q_OBJECT
public:
    explicit TfrmDeletePwd(QWidget* parent = nullptr);
    ~TfrmDeletePwd() override;

    // Handlers.
    void FormCreate();
    void FormShow() override;
    void FormDestroy();
    void Button1Click();
    void Button2Click();

    QRadioButton* RBPwdDelMarked = nullptr;
    QRadioButton* RBPwdDelAll = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    TPosSaver PosSaver2{this, QStringLiteral("PwdDelPos")};
};
