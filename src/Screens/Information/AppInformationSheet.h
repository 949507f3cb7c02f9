#pragma once

#include "Screens/Information/AppInformationPage.h"

#include <QDialog>

class QLabel;
class QPushButton;

// One information page in a window-modal sheet: a title bar with "Chiudi" in the confirmation
// position over the page. It deletes itself when closed, so presenters keep no pointer to it.
class AppInformationSheet : public QDialog
{
    Q_OBJECT

public:
    AppInformationSheet(AppInformationPage page, QWidget *parent);

    // Opens the sheet over `presenter`'s window and returns at once.
    static AppInformationSheet *present(AppInformationPage page, QWidget *presenter);

    AppInformationPage page() const { return m_page; }
    // The page shown: a PrivacyInformationView or a LicensesView.
    QWidget *pageView() const { return m_pageView; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    AppInformationPage m_page;
    QWidget *m_pageView = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_close = nullptr;
};
