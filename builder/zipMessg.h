#pragma once
// Created at start-up; its contents come with the window's own work.

#include <QDialog>

class TMsgForm : public QDialog {
    Q_OBJECT
public:
    explicit TMsgForm(QWidget* parent = nullptr);
    ~TMsgForm() override;

    void FormCreate();
};
