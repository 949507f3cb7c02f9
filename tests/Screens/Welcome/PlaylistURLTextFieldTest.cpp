// The address field: concealed by default, it keeps its text, caret and selection through focus
// changes and reveal toggles, edits the concealed address where the caret is, reports only the
// user's own edits, reads left to right in every language and keeps the concealed address from
// the clipboard, input methods and assistive technology.
#include "Screens/Welcome/PlaylistURLTextField.h"

#include "App/InterfaceLanguage.h"
#include "Localization/AppLanguage.h"
#include "Look/Theme.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using Selection = PlaylistURLTextField::Selection;

namespace {

const QString kAddress = QStringLiteral("http://user:s3cret@example.com:8080/get.php?type=m3u_plus");

// A window holding the field and a button to take the focus away, shown and active.
class FieldWindow
{
public:
    FieldWindow()
    {
        window.resize(480, 120);
        field = new PlaylistURLTextField(&window);
        other = new QPushButton(QStringLiteral("other"), &window);
        other->setFocusPolicy(Qt::StrongFocus);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        field->setOnTextChange([this](const QString &text) { reports << text; });
        window.show();
        window.activateWindow();
    }

    bool ready() { return QTest::qWaitForWindowActive(&window); }

    QWidget window;
    PlaylistURLTextField *field = nullptr;
    QPushButton *other = nullptr;
    QStringList reports;
};

void select(PlaylistURLTextField *field, const Selection &selection)
{
    if (selection.anchor == selection.cursor)
        field->setCursorPosition(selection.cursor);
    else
        field->setSelection(selection.anchor, selection.cursor - selection.anchor);
}

class PlaylistURLTextFieldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Theme::apply(*qApp);
        AppLanguage::shared().setSelection(QStringLiteral("it"));
        InterfaceLanguage::follow(AppLanguage::shared());
    }
    void TearDown() override { AppLanguage::shared().setSelection(QStringLiteral("it")); }
};

} // namespace

TEST_F(PlaylistURLTextFieldTest, StartsConcealedWithItsIdentifierAndLabel)
{
    PlaylistURLTextField field;
    EXPECT_TRUE(field.isConcealed());
    EXPECT_EQ(field.echoMode(), QLineEdit::Password);
    EXPECT_EQ(field.objectName(), "playlistURL");
    EXPECT_EQ(field.placeholderText(), "URL della playlist");
    EXPECT_EQ(field.accessibleName(), "URL della playlist");
    EXPECT_GE(field.minimumHeight(), 44);
}

TEST_F(PlaylistURLTextFieldTest, RevealAndConcealKeepTheTextAndTheSelection)
{
    enum class Focus { none, held, returnedByTab };
    const struct
    {
        const char *name;
        Selection selection;
        Focus focus;
        // Leaving the field drops a selection but keeps the caret, as on every desktop.
        Selection kept;
    } cases[] = {
        {"caret, unfocused", {12, 12}, Focus::none, {12, 12}},
        {"forward selection, unfocused", {7, 19}, Focus::none, {7, 19}},
        {"caret, focused", {12, 12}, Focus::held, {12, 12}},
        {"forward selection, focused", {7, 19}, Focus::held, {7, 19}},
        {"backward selection, focused", {19, 7}, Focus::held, {19, 7}},
        {"everything, focused", {0, int(kAddress.size())}, Focus::held, {0, int(kAddress.size())}},
        {"caret, after Tab", {12, 12}, Focus::returnedByTab, {12, 12}},
        {"selection, after Tab", {7, 19}, Focus::returnedByTab, {19, 19}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FieldWindow view;
        ASSERT_TRUE(view.ready());
        PlaylistURLTextField *field = view.field;
        field->setBoundText(kAddress);
        if (c.focus != Focus::none)
            field->setFocus(Qt::OtherFocusReason);
        select(field, c.selection);
        if (c.focus == Focus::returnedByTab) {
            view.other->setFocus(Qt::TabFocusReason);
            ASSERT_FALSE(field->hasFocus());
            QTest::keyClick(view.other, Qt::Key_Backtab, Qt::ShiftModifier);
            ASSERT_TRUE(field->hasFocus());
        }

        field->setRevealed(true);
        EXPECT_FALSE(field->isConcealed());
        EXPECT_EQ(field->text(), kAddress);
        EXPECT_EQ(field->selectionOffsets(), c.kept);
        field->setRevealed(false);
        EXPECT_TRUE(field->isConcealed());
        EXPECT_EQ(field->text(), kAddress);
        EXPECT_EQ(field->selectionOffsets(), c.kept);
        EXPECT_TRUE(view.reports.isEmpty()) << view.reports.join(u'|').toStdString();
    }
}

TEST_F(PlaylistURLTextFieldTest, TypingAfterTheFocusReturnsEditsTheConcealedAddressAtTheCaret)
{
    const struct
    {
        const char *name;
        Qt::FocusReason reason;
    } cases[] = {
        {"Tab", Qt::TabFocusReason},
        {"Shift+Tab", Qt::BacktabFocusReason},
        {"shortcut", Qt::ShortcutFocusReason},
        {"window activation", Qt::ActiveWindowFocusReason},
        {"programmatic", Qt::OtherFocusReason},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FieldWindow view;
        ASSERT_TRUE(view.ready());
        view.field->setBoundText(kAddress);
        view.field->setFocus(Qt::MouseFocusReason);
        view.field->setCursorPosition(7);
        view.other->setFocus(Qt::TabFocusReason);
        view.field->setFocus(c.reason);
        ASSERT_TRUE(view.field->hasFocus());

        QTest::keyClicks(view.field, QStringLiteral("me:"));
        const QString expected = QString(kAddress).insert(7, QStringLiteral("me:"));
        EXPECT_EQ(view.field->text(), expected);
        EXPECT_EQ(view.field->cursorPosition(), 10);
        ASSERT_FALSE(view.reports.isEmpty());
        EXPECT_EQ(view.reports.last(), expected);
        EXPECT_EQ(view.reports.size(), 3);
    }
}

TEST_F(PlaylistURLTextFieldTest, AnEditThePlatformAppliesToAnEmptiedFieldIsAppliedToTheOldContent)
{
    // Qt's "password echo on edit" mode throws the content away on the first keystroke after the
    // focus returns, as the phone's secure field does: the field puts the keystroke where it belongs.
    FieldWindow view;
    ASSERT_TRUE(view.ready());
    view.field->setBoundText(kAddress);
    view.field->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    view.field->setFocus(Qt::TabFocusReason);
    view.field->setCursorPosition(int(kAddress.size()));
    QSignalSpy edited(view.field, &QLineEdit::textEdited);

    QTest::keyClicks(view.field, QStringLiteral("&x"));

    ASSERT_FALSE(edited.isEmpty());
    EXPECT_EQ(edited.first().first().toString(), "&") << "the platform did not empty the field";
    EXPECT_EQ(view.field->text(), kAddress + "&x");
    EXPECT_EQ(view.field->cursorPosition(), kAddress.size() + 2);
    EXPECT_EQ(view.reports, (QStringList{kAddress + "&", kAddress + "&x"}));
}

TEST_F(PlaylistURLTextFieldTest, RewritesOfItsOwnAndOfTheBindingAreNeverReportedAsEdits)
{
    FieldWindow view;
    ASSERT_TRUE(view.ready());
    PlaylistURLTextField *field = view.field;
    QSignalSpy edited(field, &QLineEdit::textEdited);
    field->setFocus(Qt::TabFocusReason);

    field->setBoundText(kAddress);
    field->setRevealed(true);
    field->setRevealed(false);
    view.other->setFocus(Qt::TabFocusReason);
    field->setFocus(Qt::TabFocusReason);
    field->setBoundText(QString());
    field->setBoundText(kAddress);

    EXPECT_EQ(field->text(), kAddress);
    // The concealed rewrites went in as typed text, yet none of them is the user's.
    EXPECT_FALSE(edited.isEmpty());
    EXPECT_TRUE(view.reports.isEmpty()) << view.reports.join(u'|').toStdString();

    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(view.reports, QStringList{kAddress.chopped(1)});
}

TEST_F(PlaylistURLTextFieldTest, EveryChangeTheUserMakesReachesTheOwner)
{
    const struct
    {
        const char *name;
        std::function<void(PlaylistURLTextField *)> change;
        QString expected;
    } cases[] = {
        {"typing", [](PlaylistURLTextField *field) { QTest::keyClicks(field, QStringLiteral("/x")); }, kAddress + "/x"},
        {"Backspace", [](PlaylistURLTextField *field) { QTest::keyClick(field, Qt::Key_Backspace); },
         kAddress.chopped(1)},
        // A concealed address is one word: its words would tell where its separators are.
        {"Ctrl+Backspace",
         [](PlaylistURLTextField *field) { QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier); },
         QString()},
        // Qt empties a concealed field on Undo, without calling that an edit.
        {"Undo after typing",
         [](PlaylistURLTextField *field) {
             QTest::keyClicks(field, QStringLiteral("/x"));
             QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
         },
         QString()},
        {"the context menu's Delete",
         [](PlaylistURLTextField *field) {
             field->setSelection(0, 7);
             QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
             QApplication::sendEvent(field, &request);
             QMenu *menu = field->findChild<QMenu *>();
             ASSERT_NE(menu, nullptr);
             const QList<QAction *> actions = menu->actions();
             // Qt's own text, in whatever language Qt's translations are in.
             const QString deleteText = QLineEdit::tr("Delete");
             const auto remove = std::find_if(actions.begin(), actions.end(), [&](QAction *action) {
                 return action->text().remove(u'&').section(u'\t', 0, 0) == deleteText;
             });
             ASSERT_NE(remove, actions.end());
             (*remove)->trigger();
             menu->close();
         },
         kAddress.mid(7)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FieldWindow view;
        ASSERT_TRUE(view.ready());
        view.field->setBoundText(kAddress);
        view.field->setFocus(Qt::TabFocusReason);
        c.change(view.field);
        EXPECT_EQ(view.field->text(), c.expected);
        ASSERT_FALSE(view.reports.isEmpty());
        EXPECT_EQ(view.reports.last(), c.expected);
    }
}

TEST_F(PlaylistURLTextFieldTest, InputMethodCommitsEditTheTextAndARangeOutsideItIsRefused)
{
    const struct
    {
        const char *name;
        QString commit;
        int replacementStart;
        int replacementLength;
        QString expected;
    } cases[] = {
        {"commit at the caret", QStringLiteral("xy"), 0, 0, QStringLiteral("abcxydef")},
        {"commit replacing the two before the caret", QStringLiteral("Z"), -2, 2, QStringLiteral("aZdef")},
        {"range starting before the text", QStringLiteral("Z"), -4, 1, QStringLiteral("abcdef")},
        {"range running past the text", QStringLiteral("Z"), 1, 5, QStringLiteral("abcdef")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FieldWindow view;
        ASSERT_TRUE(view.ready());
        view.field->setBoundText(QStringLiteral("abcdef"));
        view.field->setFocus(Qt::OtherFocusReason);
        view.field->setCursorPosition(3);

        QInputMethodEvent event;
        event.setCommitString(c.commit, c.replacementStart, c.replacementLength);
        QApplication::sendEvent(view.field, &event);

        EXPECT_EQ(view.field->text(), c.expected);
        EXPECT_EQ(view.reports.isEmpty(), c.expected == "abcdef");
    }
}

TEST_F(PlaylistURLTextFieldTest, ReturnOnlyPutsTheFieldAway)
{
    QDialog dialog;
    auto *field = new PlaylistURLTextField(&dialog);
    auto *load = new QPushButton(QStringLiteral("load"), &dialog);
    load->setDefault(true);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(field);
    layout->addWidget(load);
    QStringList reports;
    field->setOnTextChange([&reports](const QString &text) { reports << text; });
    QSignalSpy pressed(load, &QPushButton::clicked);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    field->setBoundText(kAddress);
    field->setFocus(Qt::TabFocusReason);

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(field, key);
        EXPECT_FALSE(field->hasFocus());
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_EQ(field->text(), kAddress);
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(PlaylistURLTextFieldTest, ReadsLeftToRightAndLeftAlignedInRightToLeftLanguages)
{
    for (const char *code : {"ar", "ur", "it"}) {
        SCOPED_TRACE(code);
        AppLanguage::shared().setSelection(QString::fromLatin1(code));
        QWidget window;
        auto *field = new PlaylistURLTextField(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        window.resize(480, 80);
        window.show();
        EXPECT_EQ(window.layoutDirection(), QString::fromLatin1(code) == "it" ? Qt::LeftToRight : Qt::RightToLeft);
        EXPECT_EQ(field->layoutDirection(), Qt::LeftToRight);
        EXPECT_EQ(field->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        EXPECT_FALSE(field->alignment() & Qt::AlignAbsolute);

        // The empty field's placeholder sits on the left as well, whatever its script.
        const QImage image = field->grab().toImage();
        const QRgb blank = image.pixel(0, 0);
        int left = image.width();
        int right = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != blank) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        ASSERT_GE(right, 0) << "no placeholder drawn";
        EXPECT_LT(left, image.width() / 8);
        EXPECT_LT(right, image.width() * 3 / 4);
    }
}

TEST_F(PlaylistURLTextFieldTest, TheConcealedAddressReachesNeitherTheClipboardNorInputMethodsNorAssistiveTechnology)
{
    FieldWindow view;
    ASSERT_TRUE(view.ready());
    PlaylistURLTextField *field = view.field;
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    field->setBoundText(kAddress);
    field->setFocus(Qt::TabFocusReason);
    field->setSelection(7, 12);
    const QString secret = QStringLiteral("s3cret");

    // Copying, cutting and selecting leave the clipboard and the address alone.
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_EQ(field->text(), kAddress);
    field->setSelection(7, 12);

    // What the accessibility interface answers.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "URL della playlist");
    for (const QAccessible::Text role : {QAccessible::Name, QAccessible::Value, QAccessible::Description,
                                         QAccessible::Help, QAccessible::Accelerator}) {
        EXPECT_FALSE(accessible->text(role).contains(secret)) << role;
        EXPECT_FALSE(accessible->text(role).contains(QStringLiteral("example"))) << role;
    }
    QAccessibleTextInterface *text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    int start = 0;
    int end = 0;
    EXPECT_EQ(text->text(0, text->characterCount()), QString());
    for (const auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::LineBoundary}) {
        EXPECT_EQ(text->textAtOffset(10, boundary, &start, &end), QString());
        EXPECT_EQ(text->textBeforeOffset(10, boundary, &start, &end), QString());
        EXPECT_EQ(text->textAfterOffset(10, boundary, &start, &end), QString());
    }

    // What an input method is told around the caret.
    const Qt::InputMethodQueries queries =
        Qt::ImSurroundingText | Qt::ImCurrentSelection | Qt::ImTextBeforeCursor | Qt::ImTextAfterCursor | Qt::ImHints;
    QInputMethodQueryEvent query(queries);
    QApplication::sendEvent(field, &query);
    for (const auto item :
         {Qt::ImSurroundingText, Qt::ImCurrentSelection, Qt::ImTextBeforeCursor, Qt::ImTextAfterCursor}) {
        EXPECT_EQ(query.value(item).toString(), QString()) << item;
    }
    const auto concealedHints = Qt::InputMethodHints(query.value(Qt::ImHints).toInt());
    EXPECT_TRUE(concealedHints.testFlag(Qt::ImhHiddenText));

    // Shown, the address is the user's to read, but input methods still neither correct nor learn it.
    field->setRevealed(true);
    QInputMethodQueryEvent shown(queries);
    QApplication::sendEvent(field, &shown);
    EXPECT_EQ(shown.value(Qt::ImSurroundingText).toString(), kAddress);
    EXPECT_EQ(accessible->text(QAccessible::Value), kAddress);
    for (const auto hints : {concealedHints, Qt::InputMethodHints(shown.value(Qt::ImHints).toInt())}) {
        for (const auto hint :
             {Qt::ImhNoPredictiveText, Qt::ImhNoAutoUppercase, Qt::ImhSensitiveData, Qt::ImhUrlCharactersOnly})
            EXPECT_TRUE(hints.testFlag(hint)) << hint;
    }
}

namespace {

QStringList accessibilityTexts;

void recordAccessibilityUpdate(QAccessibleEvent *event)
{
    switch (event->type()) {
    case QAccessible::TextInserted:
        accessibilityTexts << static_cast<QAccessibleTextInsertEvent *>(event)->textInserted();
        break;
    case QAccessible::TextRemoved:
        accessibilityTexts << static_cast<QAccessibleTextRemoveEvent *>(event)->textRemoved();
        break;
    case QAccessible::TextUpdated: {
        const auto *update = static_cast<QAccessibleTextUpdateEvent *>(event);
        accessibilityTexts << update->textRemoved() + "→" + update->textInserted();
        break;
    }
    default:
        accessibilityTexts << QStringLiteral("other");
        break;
    }
}

} // namespace

TEST_F(PlaylistURLTextFieldTest, TextChangesOfAConcealedFieldReachAssistiveTechnologyMasked)
{
    // Qt's line edit hands every inserted or removed piece of a password field's text to the
    // accessibility bridge in the clear. The offscreen platform has no bridge, so the events are
    // passed here to the handler Qt would call, with a recorder standing for the bridge behind it.
    const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(&recordAccessibilityUpdate);
    PlaylistURLTextField concealed;
    PlaylistURLTextField shown;
    shown.setRevealed(true);
    QLineEdit plain;
    const QAccessible::UpdateHandler installed = QAccessible::installUpdateHandler(nullptr);
    QAccessible::installUpdateHandler(installed);
    ASSERT_NE(installed, &recordAccessibilityUpdate);

    const struct
    {
        QObject *object;
        QString expected;
    } cases[] = {
        {&concealed, QStringLiteral("******|***|******→***")},
        {&shown, QStringLiteral("s3cret|abc|s3cret→abc")},
        {&plain, QStringLiteral("s3cret|abc|s3cret→abc")},
    };
    for (const auto &c : cases) {
        accessibilityTexts.clear();
        QAccessibleTextInsertEvent inserted(c.object, 4, QStringLiteral("s3cret"));
        QAccessibleTextRemoveEvent removed(c.object, 4, QStringLiteral("abc"));
        QAccessibleTextUpdateEvent updated(c.object, 0, QStringLiteral("s3cret"), QStringLiteral("abc"));
        QAccessibleTextCursorEvent moved(c.object, 3);
        for (QAccessibleEvent *event : std::initializer_list<QAccessibleEvent *>{&inserted, &removed, &updated, &moved})
            installed(event);
        EXPECT_EQ(accessibilityTexts.join(u'|'), c.expected + "|other");
    }
    QAccessible::installUpdateHandler(before);
}
