#pragma once

// The end-to-end app's stand-ins for the desktop's file dialog, document opener and mail
// composer. Each reports what it was given to the app's log, where the tests read it:
// - the file dialog answers its requests in turn from TEVARA_E2E_FILE_DIALOG: paths separated
//   by '|', where "cancel" (or a request past the end) closes the dialog without a file;
//   "E2E file dialog offers <MIME types joined by ','>" ("*" for every file).
// - the opener shows the types listed in TEVARA_E2E_OPENABLE_TYPES ("application/pdf,text/plain")
//   and no others: "E2E opener default|chooser <path> <type>".
// - the composer logs the draft's fields and each attachment's name, type, folder and bytes
//   (Base64), read when the draft is handed over, then reports it taken.
void installDesktopStandIns();
