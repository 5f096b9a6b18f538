#include "frmPwd.h"

TfrmChangePwd::TfrmChangePwd(QWidget* parent) : QDialog(parent) { setObjectName(QStringLiteral("TfrmChangePwd")); }

TfrmChangePwd::~TfrmChangePwd() = default;

void TfrmChangePwd::FormCreate() {}
