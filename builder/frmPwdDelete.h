#pragma once
// Created at start-up; its contents come with the window's own work.

#include <QDialog>

class TfrmDeletePwd : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDeletePwd(QWidget* parent = nullptr);
    ~TfrmDeletePwd() override;

    void FormCreate();
};
