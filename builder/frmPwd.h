#pragma once
// The set-password window: one password, typed twice, for the marked entries or for all.

#include "dialogbase.h"
#include "possaver.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// A password holds at most this many characters; the edits take no more.
inline constexpr int kMaxPasswordLength = 80;

// OK is enabled when both texts, stripped of leading and trailing codes up to 32, are non-empty.
bool PasswordOkEnabled(const QString& password1, const QString& password2);

class TfrmChangePwd : public NoEscapeDialog {
    Q_OBJECT
public:
    explicit TfrmChangePwd(QWidget* parent = nullptr);
    ~TfrmChangePwd() override;

    // Handlers.
    void FormCreate();
    void FormShow() override;
    void FormDestroy();
    void edtPassword1Change();
    void edtPassword2Change();
    void Button1Click();
    void Button2Click();

    QLabel* WsLabel1 = nullptr;
    QLineEdit* edtPassword1 = nullptr;
    QLabel* WsLabel2 = nullptr;
    QLabel* WsLabel3 = nullptr;
    QLineEdit* edtPassword2 = nullptr;
    QRadioButton* RBPwdMarked = nullptr;
    QRadioButton* RBPwdAll = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    TPosSaver PosSaver1{this, QStringLiteral("PwdPos")};

private:
    void applyOkRule();
};
