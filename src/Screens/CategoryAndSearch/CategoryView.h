#pragma once

#include "Core/ChannelCategory.h"

#include <QWidget>

class ChannelResultsView;
class LibraryModel;
class QLineEdit;

// The channels of one category of one kind, searchable within the category. Pushed from a card of
// the catalog screen; a row opens the player.
class CategoryView : public QWidget
{
    Q_OBJECT

public:
    CategoryView(LibraryModel &library, ChannelCategory category, QWidget *parent = nullptr);

    const ChannelCategory &category() const { return m_category; }
    QString query() const;
    bool isSearchPresented() const;
    void setSearchPresented(bool presented);
    // Gives the keyboard to the list: its first row, once there is one.
    void focusList();

protected:
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void retranslate();

    const ChannelCategory m_category;
    QLineEdit *m_search = nullptr;
    ChannelResultsView *m_results = nullptr;
};
