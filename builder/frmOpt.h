#pragma once
// Created at start-up; its contents come with the window's own work.

#include <QDialog>

class TfrmOptions : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOptions(QWidget* parent = nullptr);
    ~TfrmOptions() override;

    void FormCreate();
};
