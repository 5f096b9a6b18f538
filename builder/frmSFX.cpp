#include "frmSFX.h"

TfrmSfxOptions::TfrmSfxOptions(QWidget* parent) : QDialog(parent) { setObjectName(QStringLiteral("TfrmSfxOptions")); }

TfrmSfxOptions::~TfrmSfxOptions() = default;

void TfrmSfxOptions::FormCreate() {}
