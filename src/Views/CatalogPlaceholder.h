/*
 * An empty widget that takes the library and adds no content.
 */
#pragma once
#include <QWidget>
class LibraryModel;
class CatalogPlaceholder : public QWidget
{
public:
    explicit CatalogPlaceholder(LibraryModel &, QWidget *parent = nullptr) : QWidget(parent) { }
};
