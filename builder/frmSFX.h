#pragma once
// Created at start-up; its contents come with the window's own work.

#include <QDialog>

class TfrmSfxOptions : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSfxOptions(QWidget* parent = nullptr);
    ~TfrmSfxOptions() override;

    void FormCreate();
};
