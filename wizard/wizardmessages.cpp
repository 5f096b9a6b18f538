/*
 * Fills a MessageRequest with fixed German captions, button texts and sign for each of the
 * wizard's two boxes and passes it to ShowMessage; ShowConfirmation returns the chosen result,
 * while ShowError drops it.
 */
#include "wizardmessages.h"

ModalResult ShowConfirmation(const QString& text)
{
    MessageRequest request;
    request.caption = QStringLiteral("Bestätigen");
    request.text = text;
    request.kind = MsgKind::Confirmation;
    request.buttons = MsgButton::Yes | MsgButton::No;
    request.defaultButton = MsgButton::Yes;
    request.escapeResult = ModalResult::No;
    request.yesText = QStringLiteral("&Ja");
    request.noText = QStringLiteral("&Nein");
    return ShowMessage(request);
}

void ShowError(const QString& text)
{
    MessageRequest request;
    request.caption = QStringLiteral("Fehler");
    request.text = text;
    request.kind = MsgKind::Error;
    request.buttons = MsgButton::OK;
    request.defaultButton = MsgButton::OK;
    // With only one button, Escape closes the box as if OK were pressed.
    request.escapeResult = ModalResult::OK;
    request.okText = QStringLiteral("OK");
    ShowMessage(request);
}
