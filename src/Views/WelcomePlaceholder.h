/*
 * An empty widget named welcomeScreen; the library argument it takes is not kept.
 */
#pragma once
#include <QWidget>
class LibraryModel;
class WelcomePlaceholder : public QWidget
{
public:
    explicit WelcomePlaceholder(LibraryModel &, QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("welcomeScreen"));
    }
};
