#pragma once

#include <QWidget>

class ChannelResultsView;
class EmptyLibraryView;
class LibraryModel;
class QLineEdit;
class QStackedWidget;

// The "Cerca" tab: searches the whole catalog; while the text is blank it shows a prompt and
// queries nothing. The text lives as long as the tab view.
class SearchView : public QWidget
{
    Q_OBJECT

public:
    explicit SearchView(LibraryModel &library, QWidget *parent = nullptr);

    QString query() const;
    QLineEdit *searchField() const { return m_search; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void queryChanged(const QString &text);
    void retranslate();

    LibraryModel &m_library;
    QLineEdit *m_search = nullptr;
    QStackedWidget *m_content = nullptr;
    EmptyLibraryView *m_prompt = nullptr;
    ChannelResultsView *m_results = nullptr;
};
