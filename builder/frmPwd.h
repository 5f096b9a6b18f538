#pragma once
// Created at start-up; its contents come with the window's own work.

#include <QDialog>

class TfrmChangePwd : public QDialog {
    Q_OBJECT
public:
    explicit TfrmChangePwd(QWidget* parent = nullptr);
    ~TfrmChangePwd() override;

    void FormCreate();
};
