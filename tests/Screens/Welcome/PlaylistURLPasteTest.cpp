// Pasting into the address field: the address rule in its order, every way of pasting reaching
// the one paste delegate, and pastes still loading dropped when the field is rewritten, disabled
// or taken off screen meanwhile.
#include "Look/TextBinding.h"
#include "Screens/Welcome/PlaylistPastePayload.h"
#include "Screens/Welcome/PlaylistURLInput.h"
#include "Screens/Welcome/PlaylistURLTextField.h"

#include "App/InterfaceLanguage.h"
#include "Localization/AppLanguage.h"
#include "Look/Theme.h"
#include "support/AwaitTask.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGraphicsEffect>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using PasteResult = PlaylistURLTextField::PasteResult;
using testsupport::awaitTask;

namespace {

const QString kListAddress = QStringLiteral("https://example.com/list.m3u");

// A clipboard item as another program would offer it.
QMimeData *item(std::optional<QString> text, std::optional<QString> url = std::nullopt, bool image = false)
{
    auto *data = new QMimeData;
    if (text)
        data->setText(*text);
    if (url)
        data->setUrls({QUrl(*url)});
    if (image) {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        data->setImageData(picture);
    }
    return data;
}

// The address input bound to a draft, in a shown, active window.
class InputWindow
{
public:
    InputWindow()
    {
        window.resize(480, 120);
        input = new PlaylistURLInput(draft, false, &window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(input);
        field = input->field();
        window.show();
        window.activateWindow();
    }

    bool ready() { return QTest::qWaitForWindowActive(&window); }

    TextBinding draft;
    QWidget window;
    PlaylistURLInput *input = nullptr;
    PlaylistURLTextField *field = nullptr;
};

class PlaylistURLPasteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Theme::apply(*qApp);
        AppLanguage::shared().setSelection(QStringLiteral("it"));
        InterfaceLanguage::follow(AppLanguage::shared());
    }
};

} // namespace

TEST_F(PlaylistURLPasteTest, TheRuleTakesAWebTextThenAWebURLThenAnyText)
{
    const struct
    {
        const char *name;
        std::optional<QString> text;
        std::optional<QString> url;
        std::optional<QString> expected;
    } cases[] = {
        {"web text, spaces and upper-case scheme kept", QStringLiteral("  HTTPS://Example.com/list.m3u\n"),
         std::nullopt, QStringLiteral("  HTTPS://Example.com/list.m3u\n")},
        {"web text before a web URL", QStringLiteral("http://a.example/1"), QStringLiteral("https://b.example/2"),
         QStringLiteral("http://a.example/1")},
        {"other text with a web URL", QStringLiteral("my playlist"), QStringLiteral("HTTP://b.example/a b"),
         QStringLiteral("http://b.example/a%20b")},
        {"other text with another URL", QStringLiteral("my playlist"), QStringLiteral("ftp://b.example/list"),
         QStringLiteral("my playlist")},
        {"a scheme without its slashes", QStringLiteral("https:example.com"), std::nullopt,
         QStringLiteral("https:example.com")},
        {"a web URL alone", std::nullopt, kListAddress, kListAddress},
        {"a file URL alone", std::nullopt, QStringLiteral("file:///tmp/list.m3u"), std::nullopt},
        {"empty text", QString(), std::nullopt, QString()},
        {"nothing", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QMimeData> data(item(c.text, c.url));
        EXPECT_EQ(awaitTask(PlaylistPastePayload::text(PastedItem::from(data.get()))), c.expected);
    }
}

TEST_F(PlaylistURLPasteTest, WhatLandsInTheFieldAndReachesTheDraft)
{
    const QString before = QStringLiteral("abc");
    const struct
    {
        const char *name;
        QMimeData *(*make)();
        PasteResult result;
        std::optional<QString> pasted; // none: what Qt's own line edit pastes from the same clipboard
    } cases[] = {
        {"web text pasted unchanged", [] { return item(QStringLiteral(" HTTPS://Example.com/list.m3u ")); },
         PasteResult::string, QStringLiteral(" HTTPS://Example.com/list.m3u ")},
        {"other text with a web URL pastes the URL", [] { return item(QStringLiteral("La mia lista"), kListAddress); },
         PasteResult::string, kListAddress},
        {"an image alone: the desktop's own paste", [] { return item(std::nullopt, std::nullopt, true); },
         PasteResult::defaultResult, std::nullopt},
        {"a file URL alone: the desktop's own paste",
         [] { return item(std::nullopt, QStringLiteral("file:///tmp/list.m3u")); }, PasteResult::defaultResult,
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Qt's line edit, pasting the same clipboard over the same selection, gives the default.
        QGuiApplication::clipboard()->setMimeData(c.make());
        QLineEdit reference(before);
        reference.setSelection(1, 1);
        reference.paste();

        InputWindow view;
        ASSERT_TRUE(view.ready());
        view.draft.setText(before);
        view.field->setFocus(Qt::OtherFocusReason);
        view.field->setSelection(1, 1);
        QSignalSpy resolved(view.field, &PlaylistURLTextField::pasteResolved);
        QTest::keyClick(view.field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(view.field->text(), before) << "answered before its contents loaded";
        ASSERT_TRUE(resolved.wait(2000));

        EXPECT_EQ(resolved.first().first().value<PasteResult>(), c.result);
        const QString expected = c.pasted ? QString(before).replace(1, 1, *c.pasted) : reference.text();
        EXPECT_EQ(view.field->text(), expected);
        EXPECT_EQ(view.draft.text(), expected);
    }
}

TEST_F(PlaylistURLPasteTest, EveryWayOfPastingGoesThroughTheAddressRule)
{
    // A clipboard whose text is not an address but which carries one as a URL: Qt's own paste
    // would insert the text, the address rule inserts the URL.
    const struct
    {
        const char *name;
        std::function<void(InputWindow &)> paste;
    } cases[] = {
        {"Ctrl+V", [](InputWindow &view) { QTest::keyClick(view.field, Qt::Key_V, Qt::ControlModifier); }},
        {"Shift+Insert", [](InputWindow &view) { QTest::keyClick(view.field, Qt::Key_Insert, Qt::ShiftModifier); }},
        {"the context menu",
         [](InputWindow &view) {
             QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(10, 10),
                                       view.field->mapToGlobal(QPoint(10, 10)));
             QApplication::sendEvent(view.field, &request);
             QMenu *menu = view.field->findChild<QMenu *>();
             ASSERT_NE(menu, nullptr);
             QAction *paste = menu->findChild<QAction *>(QStringLiteral("edit-paste"));
             ASSERT_NE(paste, nullptr);
             EXPECT_TRUE(paste->isEnabled());
             paste->trigger();
             menu->close();
         }},
        {"a drop",
         [](InputWindow &view) {
             std::unique_ptr<QMimeData> dragged(item(QStringLiteral("La mia lista"), kListAddress));
             const QPointF at(5, view.field->height() / 2);
             QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(view.field, &enter);
             ASSERT_TRUE(enter.isAccepted());
             QDropEvent drop(at, Qt::CopyAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(view.field, &drop);
             EXPECT_TRUE(drop.isAccepted());
         }},
        {"the paste button", [](InputWindow &view) { QTest::mouseClick(view.input->pasteButton(), Qt::LeftButton); }},
        {"the paste button by keyboard",
         [](InputWindow &view) {
             view.input->pasteButton()->setFocus(Qt::TabFocusReason);
             QTest::keyClick(view.input->pasteButton(), Qt::Key_Space);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->setMimeData(item(QStringLiteral("La mia lista"), kListAddress));
        InputWindow view;
        ASSERT_TRUE(view.ready());
        view.field->setFocus(Qt::OtherFocusReason);
        QSignalSpy resolved(view.field, &PlaylistURLTextField::pasteResolved);
        c.paste(view);
        ASSERT_TRUE(resolved.wait(2000));
        EXPECT_EQ(resolved.count(), 1);
        EXPECT_EQ(view.field->text(), kListAddress);
        EXPECT_EQ(view.draft.text(), kListAddress);
    }
}

TEST_F(PlaylistURLPasteTest, AMiddleClickPastesTheSelectionThroughTheAddressRule)
{
    if (!QGuiApplication::clipboard()->supportsSelection()) {
        // The offscreen platform has no X11 selection: run this test again on a virtual X server.
        ASSERT_FALSE(qEnvironmentVariableIsSet("TOLVARIND_X11_RERUN")) << "no selection on the virtual X server";
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        ASSERT_FALSE(xvfb.isEmpty()) << "xvfb-run (package xvfb, installed by scripts/setup) is needed";
        QProcess rerun;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("TOLVARIND_X11_RERUN"), QStringLiteral("1"));
        rerun.setProcessEnvironment(environment);
        rerun.setProcessChannelMode(QProcess::MergedChannels);
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        rerun.start(xvfb,
                    {QStringLiteral("-a"), QCoreApplication::applicationFilePath(),
                     QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
        ASSERT_TRUE(rerun.waitForFinished(120'000));
        const QByteArray output = rerun.readAll();
        EXPECT_EQ(rerun.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }
    QGuiApplication::clipboard()->setMimeData(item(QStringLiteral("La mia lista"), kListAddress),
                                              QClipboard::Selection);
    InputWindow view;
    ASSERT_TRUE(view.ready());
    view.draft.setText(QStringLiteral("ab"));
    QSignalSpy resolved(view.field, &PlaylistURLTextField::pasteResolved);
    QTest::mouseClick(view.field, Qt::MiddleButton, Qt::NoModifier, QPoint(view.field->width() - 2, 10));
    ASSERT_TRUE(resolved.wait(2000));
    EXPECT_EQ(view.field->text(), "ab" + kListAddress);
    EXPECT_EQ(view.draft.text(), "ab" + kListAddress);
}

TEST_F(PlaylistURLPasteTest, APasteStillLoadingIsDroppedWhenTheFieldChangesMeanwhile)
{
    const struct
    {
        const char *name;
        std::function<void(InputWindow &)> change;
        QString left; // the field's text once the paste was answered
    } cases[] = {
        {"rewritten from outside", [](InputWindow &view) { view.draft.setText(QString()); }, QString()},
        {"disabled, then enabled again",
         [](InputWindow &view) {
             view.window.setEnabled(false);
             view.window.setEnabled(true);
         },
         QStringLiteral("ab")},
        {"the input disabled", [](InputWindow &view) { view.input->setEnabled(false); }, QStringLiteral("ab")},
        {"taken out of its window",
         [](InputWindow &view) {
             view.input->setParent(nullptr);
             view.input->setParent(&view.window);
             view.input->show();
         },
         QStringLiteral("ab")},
        {"its window closed", [](InputWindow &view) { view.window.close(); }, QStringLiteral("ab")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->setMimeData(item(kListAddress));
        InputWindow view;
        ASSERT_TRUE(view.ready());
        view.draft.setText(QStringLiteral("ab"));
        view.field->setFocus(Qt::OtherFocusReason);
        QSignalSpy resolved(view.field, &PlaylistURLTextField::pasteResolved);
        QTest::keyClick(view.field, Qt::Key_V, Qt::ControlModifier);
        c.change(view);
        ASSERT_TRUE(resolved.wait(2000));

        EXPECT_EQ(resolved.first().first().value<PasteResult>(), PasteResult::noResult);
        EXPECT_EQ(view.field->text(), c.left);
        EXPECT_EQ(view.draft.text(), c.left);
    }
}

TEST_F(PlaylistURLPasteTest, SeveralPendingPastesAreEachJudgedByTheirOwnGeneration)
{
    QGuiApplication::clipboard()->setMimeData(item(kListAddress));
    InputWindow view;
    ASSERT_TRUE(view.ready());
    view.field->setFocus(Qt::OtherFocusReason);
    QList<PasteResult> results;
    QObject::connect(view.field, &PlaylistURLTextField::pasteResolved,
                     [&results](PasteResult result) { results << result; });

    QTest::keyClick(view.field, Qt::Key_V, Qt::ControlModifier);
    view.draft.setText(QStringLiteral("x"));
    QTest::keyClick(view.field, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::waitUntil([&] { return results.size() == 2; }, 2000));

    EXPECT_EQ(results, (QList<PasteResult>{PasteResult::noResult, PasteResult::string}));
    EXPECT_EQ(view.field->text(), "x" + kListAddress);
}

TEST_F(PlaylistURLPasteTest, ADisabledInputIsDrawnAtHalfOpacity)
{
    QWidget backdrop;
    backdrop.setAutoFillBackground(true);
    QPalette colours = backdrop.palette();
    colours.setColor(QPalette::Window, Qt::black);
    backdrop.setPalette(colours);
    TextBinding draft;
    auto *input = new PlaylistURLInput(draft, false, &backdrop);
    auto *layout = new QVBoxLayout(&backdrop);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(input);
    backdrop.resize(320, 44);
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));

    // A point of the paste button's plain surface: near its top edge, clear of its rounded corner.
    const QPoint surfacePoint = input->pasteButton()->geometry().topLeft() + QPoint(22, 3);
    const QColor enabled = backdrop.grab().toImage().pixelColor(surfacePoint);
    input->setEnabled(false);
    const QColor disabled = backdrop.grab().toImage().pixelColor(surfacePoint);

    EXPECT_EQ(enabled.name(), Theme::surface().name());
    for (const auto &[full, half] : {std::pair{enabled.red(), disabled.red()},
                                     {enabled.green(), disabled.green()},
                                     {enabled.blue(), disabled.blue()}})
        EXPECT_NEAR(half, full / 2.0, 2.0);
    EXPECT_FALSE(input->pasteButton()->isEnabled());
}
