#include "formAbout.h"

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) { setObjectName(QStringLiteral("TfrmAbout")); }

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::FormCreate() {}
