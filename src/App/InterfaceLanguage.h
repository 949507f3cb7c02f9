#pragma once

class AppLanguage;

// Carries the interface-language choice to the widgets: the default locale, Qt's own translations,
// the layout direction and a LanguageChange event to every widget, whose changeEvent translates
// its texts again.
namespace InterfaceLanguage {

// Applies the current choice now and after every later change. Idempotent.
void follow(AppLanguage &language);
// Applies the current choice once.
void apply(const AppLanguage &language);

} // namespace InterfaceLanguage
