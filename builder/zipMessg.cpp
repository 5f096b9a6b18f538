#include "zipMessg.h"

TMsgForm::TMsgForm(QWidget* parent) : QDialog(parent) { setObjectName(QStringLiteral("TMsgForm")); }

TMsgForm::~TMsgForm() = default;

void TMsgForm::FormCreate() {}
