#pragma once

// The car scene on a real store: a catalog state of its own in a temporary folder, the shared car
// playback front, and a scene the test connects as a car would. Car video runs on the scripted
// platform player unless a test makes its own real one.

#include "CarPlay/CarPlayControllerFixture.h"

#include "Car/Templates/AlertTemplate.h"
#include "Car/Templates/InterfaceController.h"
#include "Car/Templates/ListTemplate.h"
#include "Car/Templates/TabBarTemplate.h"
#include "Car/Templates/TemplateApplicationScene.h"
#include "CarPlay/CarPlaySceneDelegate.h"
#include "CarPlay/CarPlayVideoSession.h"
#include "Core/LibraryDatabase.h"
#include "Library/LibraryModel.h"
#include "Localization/AppLanguage.h"
#include "Localization/L10n.h"
#include "support/AwaitTask.h"
#include "support/TestHelpers.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace carfixture {

inline QString key(const char *italian)
{
    return QString::fromUtf8(italian);
}

// One entry of a playlist written by a test.
struct Entry
{
    QString name;
    QString group;
    QString url;
};

inline QByteArray playlist(const QList<Entry> &entries)
{
    QByteArray text = "#EXTM3U\n";
    for (const Entry &entry : entries)
        text +=
            QStringLiteral("#EXTINF:-1 group-title=\"%1\",%2\n%3\n").arg(entry.group, entry.name, entry.url).toUtf8();
    return text;
}

inline QStringList texts(const carplay::ListTemplate &list)
{
    QStringList result;
    for (const auto &section : list.sections())
        for (const auto &item : section.items)
            result << item->text();
    return result;
}

inline std::shared_ptr<carplay::ListItem> row(const carplay::ListTemplate &list, const QString &text)
{
    for (const auto &section : list.sections())
        for (const auto &item : section.items)
            if (item->text() == text)
                return item;
    return nullptr;
}

class CarSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetSharedPlaybackState();
        ASSERT_TRUE(root.isValid());
        m_previousLanguage = AppLanguage::shared().selection();
        AppLanguage::shared().setSelection(QStringLiteral("it"));
        makeModel();
    }

    void TearDown() override
    {
        scene.reset();
        if (delegate) {
            EXPECT_TRUE(testsupport::waitUntil([&] { return delegate->runningTasks() == 0; }, 10'000));
        }
        delegate.reset();
        CarPlayVideoSession::shared().stop();
        CarPlayVideoSession::shared().setSourceURLProvider({});
        resetSharedPlaybackState();
        AppLanguage::shared().setSelection(m_previousLanguage);
    }

    // The catalog state, its delegate and the car end, made afresh on the folder's store; the
    // start-up load has run, as it has in the app by the time a car connects, unless told otherwise.
    void makeModel(bool started = true)
    {
        scene.reset();
        delegate.reset();
        model = std::make_unique<LibraryModel>(root.path());
        CarPlayVideoSession::shared().setSourceURLProvider([this] { return model->sourceURL(); });
        delegate = std::make_unique<CarPlaySceneDelegate>(*model);
        scene = std::make_unique<carplay::TemplateApplicationScene>(*delegate);
        if (started)
            testsupport::awaitTask(model->start());
    }

    void importPlaylist(const QList<Entry> &entries)
    {
        const QString file = root.filePath(QStringLiteral("list-%1.m3u").arg(++m_imports));
        ASSERT_TRUE(testsupport::writeFile(file, playlist(entries)));
        const qint64 revision = model->revision();
        testsupport::awaitTask(model->importFile(QUrl::fromLocalFile(file)));
        ASSERT_EQ(model->revision(), revision + 1) << model->errorMessage().value_or(QString()).toStdString();
    }

    carplay::InterfaceController &connectCar(carplay::CarCapabilities car = {})
    {
        scene->connectCar(car);
        return *scene->interfaceController();
    }

    carplay::InterfaceController &controller() const { return *scene->interfaceController(); }

    std::shared_ptr<carplay::TabBarTemplate> tabs() const
    {
        return std::dynamic_pointer_cast<carplay::TabBarTemplate>(controller().rootTemplate());
    }

    // A root screen's list by tab: 0 "TV", 1 "Categorie", 2 "Preferiti".
    std::shared_ptr<carplay::ListTemplate> tab(int index) const
    {
        return std::dynamic_pointer_cast<carplay::ListTemplate>(tabs()->templates().value(index));
    }

    std::shared_ptr<carplay::ListTemplate> top() const
    {
        return std::dynamic_pointer_cast<carplay::ListTemplate>(controller().topTemplate());
    }

    std::shared_ptr<carplay::AlertTemplate> alert() const
    {
        return std::dynamic_pointer_cast<carplay::AlertTemplate>(controller().presentedTemplate());
    }

    // True once `list` shows a loaded page: it has rows, or its texts no longer say the catalog opens.
    static bool loaded(const carplay::ListTemplate &list)
    {
        return list.itemCount() > 0 ||
            list.emptyViewTitleVariants().value(0) != L10n::tr(QStringLiteral("Apro il catalogo…"));
    }

    static bool waitForRow(const std::shared_ptr<carplay::ListTemplate> &list, const QString &text)
    {
        return testsupport::waitUntil([&] { return row(*list, text) != nullptr; }, 5000);
    }

    // Taps the row and waits until its handler has completed.
    static bool tap(const std::shared_ptr<carplay::ListItem> &item)
    {
        if (!item)
            return false;
        const int before = item->completionCount();
        item->select();
        return testsupport::waitUntil([&] { return item->completionCount() > before; }, 5000);
    }

    QTemporaryDir root;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<CarPlaySceneDelegate> delegate;
    std::unique_ptr<carplay::TemplateApplicationScene> scene;

private:
    QString m_previousLanguage;
    int m_imports = 0;
};

} // namespace carfixture
