#include "Look/WindowModalWarning.h"

#include <QMessageBox>

QMessageBox *windowModalWarning(const char *objectName, QWidget *parent)
{
    auto *box = new QMessageBox(parent);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    return box;
}
