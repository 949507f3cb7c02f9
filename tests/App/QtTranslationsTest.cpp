// Qt's own texts on the real window follow the language picked in the program: the edit menu of a
// text field and the file dialog of the import, in German, in Arabic, back in Italian, and Qt's
// English where Debian ships no translation of Qt (Urdu).
#include "AppWindowFixture.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace {

class QtTranslationsTest : public AppWindowTestBase
{
public:
    // Picks a language in the welcome screen's picker, as the user does.
    void pick(const char *code) const
    {
        auto *picker = find<QComboBox>("appLanguagePicker");
        ASSERT_NE(picker, nullptr);
        const int index = picker->findData(QString::fromLatin1(code));
        ASSERT_GE(index, 0) << code;
        picker->setCurrentIndex(index);
        Q_EMIT picker->activated(index);
        ASSERT_EQ(AppLanguage::shared().code(), QString::fromLatin1(code));
    }

    // The texts of the address field's edit menu, as it opens now.
    QStringList editMenu() const
    {
        auto *field = find<QLineEdit>("playlistURL");
        const std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
        QStringList texts;
        for (const QAction *action : menu->actions()) {
            if (!action->isSeparator())
                texts << action->text().section(u'\t', 0, 0);
        }
        return texts;
    }

    // The import's file dialog: its "Look in" and "File name" labels and its two buttons.
    QStringList fileDialog() const
    {
        find<QPushButton>("importPlaylistFile")->click();
        QFileDialog *dialog = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *candidate = qobject_cast<QFileDialog *>(top); candidate && candidate->isVisible())
                dialog = candidate;
        }
        if (!dialog)
            return {};
        QStringList texts{dialog->findChild<QLabel *>(QStringLiteral("lookInLabel"))->text(),
                          dialog->findChild<QLabel *>(QStringLiteral("fileNameLabel"))->text()};
        auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        texts << buttons->button(QDialogButtonBox::Open)->text() << buttons->button(QDialogButtonBox::Cancel)->text();
        dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return texts;
    }
};

} // namespace

TEST_F(QtTranslationsTest, TheLanguagePickerSwitchesQtsOwnTextsAsWell)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    const struct
    {
        const char *code;
        QString undo, selectAll;
        QStringList dialog;
    } languages[] = {
        {"de",
         QStringLiteral("&Rückgängig"),
         QStringLiteral("Alles auswählen"),
         {QStringLiteral("Suchen in:"), QStringLiteral("Datei&name:"), QStringLiteral("&Öffnen"),
          QStringLiteral("Abbrechen")}},
        {"ar",
         QStringLiteral("&تراجع"),
         QStringLiteral("حدّد الكلّ"),
         {QStringLiteral("اعثر في:"), QStringLiteral("ا&سم الملفّ:"), QStringLiteral("ا&فتح")}},
        // Debian has no translation of Qt into Urdu: Qt's own English, not the last language's.
        {"ur",
         QStringLiteral("&Undo"),
         QStringLiteral("Select All"),
         {QStringLiteral("Look in:"), QStringLiteral("File &name:"), QStringLiteral("&Open"),
          QStringLiteral("Cancel")}},
        {"it",
         QStringLiteral("Ann&ulla"),
         QStringLiteral("Seleziona tutto"),
         {QStringLiteral("Cerca in:"), QStringLiteral("&Nome del file:"), QStringLiteral("&Apri"),
          QStringLiteral("Annulla")}},
    };
    for (const auto &language : languages) {
        SCOPED_TRACE(language.code);
        ASSERT_NO_FATAL_FAILURE(pick(language.code));
        const QStringList menu = editMenu();
        ASSERT_FALSE(menu.isEmpty());
        EXPECT_EQ(menu.first().toStdString(), language.undo.toStdString());
        EXPECT_EQ(menu.last().toStdString(), language.selectAll.toStdString());
        const QStringList dialog = fileDialog();
        ASSERT_EQ(dialog.size(), 4);
        for (qsizetype i = 0; i < language.dialog.size(); ++i)
            EXPECT_EQ(dialog.at(i).toStdString(), language.dialog.at(i).toStdString());
    }
}
