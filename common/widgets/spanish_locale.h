#pragma once
// Qt's own texts (standard buttons, file and colour dialogs, calendars, context menus) in
// Spanish and Spanish number and date forms, whatever the locale of the machine.
class QCoreApplication;

namespace ui {

// Sets Mexican Spanish as the default locale and installs Qt's Spanish translations on `app`.
// Returns false when Qt's translation file could not be read (Qt's texts stay in English).
bool useSpanish(QCoreApplication &app);

} // namespace ui
