#pragma once
// Runs an export dialog modally without QDialog::exec(): an export that
// starts hides its dialog, and hiding would end exec() at once. The dialog
// is shown with open(); a local event loop waits for its finished signal
// (or its destruction); the dialog is then deleted with deleteLater(), so a
// dialog that ended from inside its own handler is never deleted under
// that handler. UI thread only.
class QDialog;

// Takes the dialog (made with new); the result it finished with, or
// QDialog::Rejected when it went without finishing.
int RunExportDialog(QDialog* dialog);
