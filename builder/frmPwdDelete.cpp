#include "frmPwdDelete.h"

TfrmDeletePwd::TfrmDeletePwd(QWidget* parent) : QDialog(parent) { setObjectName(QStringLiteral("TfrmDeletePwd")); }

TfrmDeletePwd::~TfrmDeletePwd() = default;

void TfrmDeletePwd::FormCreate() {}
