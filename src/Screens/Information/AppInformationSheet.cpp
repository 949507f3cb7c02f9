/*
 * Builds a dialog that shows one information page under a title bar with a close button, then
 * deletes itself when closed. The constructor picks the page widget from the page value and stacks
 * the bar, a one-pixel separator and the page. It also fits the dialog's size to the parent
 * window. present() creates the sheet over the presenter's top-level window, shows it and focuses
 * the close button. retranslate() reads the title from the page widget's navigationTitle property,
 * so the bar and the window title follow the page's own translation on every language change.
 */
#include "Screens/Information/AppInformationSheet.h"

#include "Localization/L10n.h"
#include "Look/Theme.h"
#include "Screens/Information/LicensesView.h"
#include "Screens/Information/PrivacyInformationView.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr QSize kPreferredSize(600, 720);

} // namespace

AppInformationSheet::AppInformationSheet(AppInformationPage page, QWidget *parent) : QDialog(parent), m_page(page)
{
    setObjectName(QStringLiteral("appInformationSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setAutoFillBackground(true);
    {
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Theme::background());
        setPalette(colours);
    }

    // Any page other than licenses gets the privacy view.
    if (page == AppInformationPage::licenses)
        m_pageView = new LicensesView(this);
    else
        m_pageView = new PrivacyInformationView(this);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("appInformationBar"));
    m_title = new QLabel(bar);
    m_title->setObjectName(QStringLiteral("appInformationTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Theme::font(Theme::TextStyle::Headline));
    m_close = new QPushButton(bar);
    m_close->setObjectName(QStringLiteral("closeAppInformation"));
    m_close->setFlat(true);
    // Not auto-default, so the button never becomes the dialog's default button that Return
    // presses.
    m_close->setAutoDefault(false);
    m_close->setFont(Theme::font(Theme::TextStyle::Body, QFont::DemiBold));
    m_close->setCursor(Qt::PointingHandCursor);
    {
        QPalette colours = m_close->palette();
        colours.setColor(QPalette::ButtonText, Theme::mint());
        m_close->setPalette(colours);
    }
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);

    // The title stays centred on the bar whatever the width of the button beside it.
    auto *barLayout = new QGridLayout(bar);
    barLayout->setContentsMargins(12, 8, 12, 8);
    // The title spans all three columns while the button sits only in column 2, so the button's
    // width never shifts the title's centre.
    barLayout->addWidget(m_title, 0, 0, 1, 3, Qt::AlignCenter);
    barLayout->addWidget(m_close, 0, 2, Qt::AlignTrailing | Qt::AlignVCenter);
    barLayout->setColumnStretch(1, 1);

    auto *separator = new QWidget(this);
    separator->setFixedHeight(1);
    separator->setAutoFillBackground(true);
    {
        QPalette colours = separator->palette();
        colours.setColor(QPalette::Window, Theme::surface());
        separator->setPalette(colours);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(separator);
    layout->addWidget(m_pageView, 1);

    QSize size = kPreferredSize;
    if (parent && parent->window())
        size = size.boundedTo(parent->window()->size() - QSize(40, 40)).expandedTo(QSize(360, 420));
    resize(size);
    retranslate();
}

AppInformationSheet *AppInformationSheet::present(AppInformationPage page, QWidget *presenter)
{
    // With a null presenter the dialog has no parent, and the constructor then keeps the 600x720
    // size unbounded.
    auto *sheet = new AppInformationSheet(page, presenter ? presenter->window() : nullptr);
    sheet->show();
    sheet->m_close->setFocus();
    return sheet;
}

void AppInformationSheet::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void AppInformationSheet::retranslate()
{
    // The property is read by name, so this works for either view without a cast.
    const QString title = m_pageView->property("navigationTitle").toString();
    m_title->setText(title);
    setWindowTitle(title);
    m_close->setText(L10n::tr(QStringLiteral("Chiudi")));
}
