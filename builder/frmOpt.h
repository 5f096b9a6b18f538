#pragma once
// The general options dialog: the interface language, switched at once while the dialog is open,
// and the compression level, taken on OK.

#include "dialogbase.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

class TfrmOptions : public NoEscapeDialog {
    Q_OBJECT
public:
    explicit TfrmOptions(QWidget* parent = nullptr);
    ~TfrmOptions() override;

    // Handlers.
    void FormCreate();
    void FormShow() override;
    void CBLanguageChange();
    void Button1Click();
    void WsButton1Click();

    QLabel* WsLabel2 = nullptr;
    QComboBox* CBLanguage = nullptr;
    QLabel* WsLabel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QSlider* TrBCompRatio = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* WsButton1 = nullptr;

    // The active language at the last complete showing, for Cancel; 0 before the first.
    int SavedLanguage = 0;
};
