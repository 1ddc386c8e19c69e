#pragma once

class QLocale;

namespace tarnel::QtTranslations {

// Installs Qt's own translation for `locale` (file panels, text context menus, standard buttons), so
// that nothing Qt draws is left in English under a Chinese locale. False when Qt has none for it,
// as for English. Loading maps one file: about 0.1 ms at start-up.
bool install(const QLocale& locale);

} // namespace tarnel::QtTranslations
