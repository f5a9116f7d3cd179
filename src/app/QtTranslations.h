#pragma once

// Qt's own dialogs (open and save, font, colour, print set-up) speak
// Japanese like the rest of the program, whatever the user's locale: their
// buttons sit beside the program's Japanese texts.

class QCoreApplication;

namespace tw {

// Loads Qt's Japanese translations into `app`, once. False when they are not
// installed (Debian: qt6-translations-l10n); the dialogs then stay in English.
bool installQtTranslations(QCoreApplication& app);

} // namespace tw
