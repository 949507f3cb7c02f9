/*
 * SetUp applies the theme, ties the interface language to the shared selection and selects
 * Italian, clears stored settings and starts a library model in a temporary folder, waiting until
 * it has started. Tests then import the three-channel catalog if they need it and open the window.
 * TearDown drops the window and selects Italian again for the next test. The lookups search only
 * the window's children, by object name, and read the widget that holds the keyboard focus.
 */
#pragma once

// The program's window as a user meets it: the look, the language followed by every widget, a
// catalog of the test's own, the window shown and active so the keyboard reaches it.

#include "App/AppWindow.h"
#include "App/InterfaceLanguage.h"
#include "Library/LibraryModel.h"
#include "Localization/AppLanguage.h"
#include "Look/Theme.h"
#include "Screens/Shell/CatalogTabs.h"
#include "Screens/Shell/RootView.h"
#include "support/AwaitTask.h"
#include "support/TestHelpers.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

class AppWindowTestBase : public ::testing::Test
{
public:
    void SetUp() override
    {
        Theme::apply(*qApp);
        InterfaceLanguage::follow(AppLanguage::shared());
        AppLanguage::shared().setSelection(QStringLiteral("it"));
        // Without this, a geometry saved by an earlier test's window would decide where this
        // test's window opens.
        QSettings().clear();
        ASSERT_TRUE(m_data.isValid());
        library = std::make_unique<LibraryModel>(m_data.path());
        testsupport::awaitTask(library->start());
    }

    void TearDown() override
    {
        // The window refers to the library, so it is destroyed here, while the library still
        // exists.
        window.reset();
        AppLanguage::shared().setSelection(QStringLiteral("it"));
    }

    // Two categories of live channels: "Notizie" (Rai News, Tg24) and "Sport" (Eurosport).
    void importCatalog()
    {
        const QString path = m_data.filePath(QStringLiteral("list.m3u"));
        ASSERT_TRUE(testsupport::writeFile(path,
                                           "#EXTM3U\n"
                                           "#EXTINF:-1 group-title=\"Notizie\",Rai News\nhttp://example.com/1.ts\n"
                                           "#EXTINF:-1 group-title=\"Notizie\",Tg24\nhttp://example.com/2.ts\n"
                                           "#EXTINF:-1 group-title=\"Sport\",Eurosport\nhttp://example.com/3.ts\n"));
        testsupport::awaitTask(library->importFile(QUrl::fromLocalFile(path)));
        // One channel for each of the three entries written above, in the categories Notizie and
        // Sport.
        ASSERT_EQ(library->snapshot().channelCount, 3);
    }

    void openWindow()
    {
        window = std::make_unique<AppWindow>(*library);
        window->resize(900, 700);
        window->show();
        // A window that is only shown need not receive key events; the wait below fails the test
        // unless it becomes the active window.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    CatalogTabs *tabs() const { return window->rootView()->catalogTabs(); }

    // Returns nullptr when no child of the window has that name or the child is not a T.
    template<typename T = QWidget> T *find(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

    static QWidget *focused() { return QApplication::focusWidget(); }
    static QString focusedName() { return focused() ? focused()->objectName() : QStringLiteral("(nothing)"); }

    std::unique_ptr<LibraryModel> library;
    std::unique_ptr<AppWindow> window;

private:
    QTemporaryDir m_data;
};
