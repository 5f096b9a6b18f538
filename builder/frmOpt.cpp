#include "frmOpt.h"

TfrmOptions::TfrmOptions(QWidget* parent) : QDialog(parent) { setObjectName(QStringLiteral("TfrmOptions")); }

TfrmOptions::~TfrmOptions() = default;

void TfrmOptions::FormCreate() {}
