/*
 * Shows a row with a globe symbol, a label and a drop-down for choosing the interface language.
 * Row 0 stands for following the device, with L10n::kSystemSelection as its data; each supported
 * language follows, with its code as data. A choice the user makes is written to
 * AppLanguage::shared(), and selectionChanged from there moves the drop-down through
 * showSelection. A language change retranslates only the label and row 0, because the language
 * rows show native names.
 */
#include "Screens/LanguagePicker/AppLanguagePicker.h"

#include "Localization/AppLanguage.h"
#include "Localization/L10n.h"
#include "Look/AccessibleRoles.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace {

constexpr int kSymbolSide = 20;

} // namespace

AppLanguagePicker::AppLanguagePicker(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appLanguagePickerRow"));

    m_symbol = new QLabel(this);
    m_symbol->setPixmap(Symbols::pixmap(QStringLiteral("globe"), Theme::mint(), kSymbolSide, devicePixelRatioF()));
    AccessibleRoles::markAsDecorative(m_symbol);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(Theme::font(Theme::TextStyle::Body));

    m_choices = new QComboBox(this);
    m_choices->setObjectName(QStringLiteral("appLanguagePicker"));
    m_choices->setFont(Theme::font(Theme::TextStyle::Body));
    m_choices->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The text of row 0 is left empty here; retranslate fills it.
    m_choices->addItem(QString(), QString::fromLatin1(L10n::kSystemSelection));
    for (const QString &code : L10n::supportedLanguages()) {
        const QString name = L10n::nativeName(code);
        // A language with no native name is listed by its code.
        m_choices->addItem(name.isEmpty() ? code : name, code);
    }
    // Makes the label the visible name of the drop-down for focus and accessibility.
    m_label->setBuddy(m_choices);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_symbol);
    layout->addWidget(m_label);
    layout->addStretch(1);
    layout->addWidget(m_choices);

    // Only the user's own choices are written back; showing an outside change writes nothing.
    connect(m_choices, &QComboBox::activated, this,
            [this](int index) { AppLanguage::shared().setSelection(m_choices->itemData(index).toString()); });
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, &AppLanguagePicker::showSelection);

    retranslate();
    // Runs after the rows exist, so findData can match the stored selection.
    showSelection(AppLanguage::shared().selection());
}

void AppLanguagePicker::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void AppLanguagePicker::retranslate()
{
    const QString title = L10n::tr(QStringLiteral("Lingua"));
    m_label->setText(title);
    m_choices->setAccessibleName(title);
    // Row 0 is the only row whose text depends on the current language.
    m_choices->setItemText(0, L10n::tr(QStringLiteral("Lingua del dispositivo")));
}

void AppLanguagePicker::showSelection(const QString &selection)
{
    // A stored value that is no supported language follows the device, and reads so.
    const int index = m_choices->findData(selection);
    // Example: a stored value "xx" is not found, findData returns -1, and row 0 is shown.
    m_choices->setCurrentIndex(index >= 0 ? index : 0);
}
