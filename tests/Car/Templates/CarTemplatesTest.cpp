// The car template layer: what the car's navigation accepts and refuses, how it reports, and how
// list rows and alerts behave when the driver taps them.
#include "Car/Templates/AlertTemplate.h"
#include "Car/Templates/InterfaceController.h"
#include "Car/Templates/ListTemplate.h"
#include "Car/Templates/SessionConfiguration.h"
#include "Car/Templates/TabBarTemplate.h"
#include "Car/Templates/TemplateApplicationScene.h"
#include "Platform/Media/AudioSession.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace carplay;
using Kind = TemplateError::Kind;

namespace {

// The app side of a connection as small as it gets: it keeps the controller and records the calls.
class RecordingDelegate : public TemplateApplicationSceneDelegate
{
public:
    // Keeps the controller in a QPointer so the fixture's connect() can hand it back and a test
    // can tell whether it still exists. The outputs are read at the moment the app hears of the
    // connection, which is how the audio test shows that car audio is already an output by then.
    void templateApplicationSceneDidConnect(TemplateApplicationScene &, InterfaceController &controller) override
    {
        this->controller = &controller;
        events << QStringLiteral("connect");
        outputsAtConnection = platform::AudioSession::shared().currentOutputs();
    }
    // The stack size is read inside the callback, before the scene empties it. The audio test
    // expects 2 here (root plus one push) and an empty stack right after disconnectCar returns.
    void templateApplicationSceneDidDisconnect(TemplateApplicationScene &, InterfaceController &controller) override
    {
        events << QStringLiteral("disconnect");
        stackAtDisconnection = controller.templates().size();
    }

    QPointer<InterfaceController> controller;
    QStringList events;
    QList<platform::AudioSession::PortType> outputsAtConnection;
    // Stays -1 until a disconnect arrives, so "never told" differs from "told with an empty
    // stack".
    qsizetype stackAtDisconnection = -1;
};

// Every report an operation makes, so a test sees how many came and what they said.
struct Reports
{
    // Each completion made here appends exactly one pair per call, so a completion called twice
    // would show up as an extra entry. The error is reduced to its kind so whole lists compare
    // with ==. The lambda captures this, so a Reports must outlive every operation it was handed
    // to.
    TemplateCompletion record()
    {
        return [this](bool success, std::optional<TemplateError> error) {
            outcomes.append({success, error ? std::optional(error->kind) : std::nullopt});
        };
    }
    QList<std::pair<bool, std::optional<Kind>>> outcomes;
};

// Each call makes a new template, so two calls with the same title give two distinct objects. Rows
// are named "<title> <i>": list("Lunga", 3) gives "Lunga 0" to "Lunga 2". With rows == 0 the list
// has no sections at all, not one empty section.
std::shared_ptr<ListTemplate> list(const QString &title, int rows = 0)
{
    ListSection section;
    for (int i = 0; i < rows; ++i)
        section.items << make<ListItem>(QStringLiteral("%1 %2").arg(title).arg(i));
    return make<ListTemplate>(title, rows > 0 ? QList<ListSection>{section} : QList<ListSection>{});
}

class CarPlayTemplatesTest : public ::testing::Test
{
protected:
    // The audio session is a process-wide singleton, so every test starts from its reset state and
    // leaves it that way in TearDown.
    void SetUp() override { platform::AudioSession::shared().resetForTesting(); }
    void TearDown() override
    {
        // Disconnecting here keeps a connection and its static limits from reaching the next test.
        // A second disconnect is harmless, as the audio test shows.
        scene.disconnectCar();
        platform::AudioSession::shared().resetForTesting();
    }

    // Dereferences delegate.controller, so it relies on connectCar calling the delegate's connect
    // callback before it returns.
    InterfaceController &connect(CarCapabilities car = {})
    {
        scene.connectCar(car);
        return *delegate.controller;
    }

    RecordingDelegate delegate;
    // Declared after delegate because members are built in declaration order, so the delegate
    // exists when the scene takes its reference. It is also destroyed first.
    TemplateApplicationScene scene{delegate};
};

} // namespace

TEST_F(CarPlayTemplatesTest, PushRefusesWhatTheCarWouldRefuse)
{
    CarCapabilities car;
    // A depth of 2 allows two pushes above the root. With tabs, first and second in place, the
    // third push is refused with depthLimitReached.
    car.maximumPushDepth = 2;
    InterfaceController &controller = connect(car);
    const auto first = list("Primo"), second = list("Secondo"), third = list("Terzo"), tab = list("Scheda");
    const auto tabs = make<TabBarTemplate>(QList<std::shared_ptr<Template>>{tab, list("Altra")});
    Reports reports;
    // Its report is the first outcome, noRootTemplate, but it only arrives later, which is why the
    // size is still 0 on the next line.
    controller.pushTemplate(first, true, reports.record());
    EXPECT_EQ(reports.outcomes.size(), 0); // no root to push onto yet, and no answer before the car draws
    controller.setRootTemplate(tabs, false);
    // These two pushes pass no completion, so they add nothing to reports.outcomes.
    controller.pushTemplate(first, true);
    controller.pushTemplate(second, true);

    const struct
    {
        const char *what;
        std::shared_ptr<Template> pushed;
        Kind refusal;
    } cases[] = {
        {"already pushed", first, Kind::alreadyInHierarchy},
        {"the root", tabs, Kind::tabBarNotPushable},
        {"a tab of the root", tab, Kind::alreadyInHierarchy},
        {"another tab bar", make<TabBarTemplate>(QList<std::shared_ptr<Template>>{}), Kind::tabBarNotPushable},
        {"an alert", make<AlertTemplate>(QStringList{"?"}, QList<AlertAction>{}), Kind::wrongTemplateKind},
        {"past the depth limit", third, Kind::depthLimitReached},
    };
    for (const auto &c : cases)
        controller.pushTemplate(c.pushed, true, reports.record());
    EXPECT_EQ(controller.templates(), (QList<std::shared_ptr<Template>>{tabs, first, second}));
    // One report for the push made before the root existed, plus one per case: 6 + 1 = 7. Reports
    // come asynchronously, so the test waits for them.
    ASSERT_TRUE(testsupport::waitUntil([&] { return reports.outcomes.size() == std::size(cases) + 1; }, 2000));
    EXPECT_EQ(reports.outcomes.first(), std::pair(false, std::optional(Kind::noRootTemplate)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(reports.outcomes.at(qsizetype(i + 1)), std::pair(false, std::optional(cases[i].refusal)))
            << cases[i].what;
    // Identity, not content: a list with the same title is another list.
    controller.popTemplate(true);
    // After the pop the stack is tabs, first. A new list titled "Secondo" is a different object
    // from the popped one, so it is accepted and the stack is back to 3.
    controller.pushTemplate(list("Secondo"), true, reports.record());
    EXPECT_EQ(controller.templates().size(), 3);
    ASSERT_TRUE(testsupport::waitUntil([&] { return reports.outcomes.size() == std::size(cases) + 2; }, 2000));
    EXPECT_TRUE(reports.outcomes.last().first);
}

TEST_F(CarPlayTemplatesTest, PopToAndPopWalkBackDownTheStack)
{
    InterfaceController &controller = connect();
    const auto root = list("Radice"), a = list("A"), b = list("B"), c = list("C");
    controller.setRootTemplate(root, false);
    for (const auto &pushed : {a, b, c})
        controller.pushTemplate(pushed, true);
    // Created after the setup pushes, so only the changes made below are counted.
    QSignalSpy changes(&controller, &InterfaceController::templatesChanged);
    Reports reports;

    // Pops b and c in a single step, down to root and a.
    controller.popToTemplate(a, true, reports.record());
    EXPECT_EQ(controller.templates(), (QList<std::shared_ptr<Template>>{root, a}));
    EXPECT_EQ(controller.topTemplate(), a);
    controller.popToTemplate(a, true, reports.record()); // already on top: nothing moves, success
    controller.popToTemplate(c, true, reports.record());
    controller.popTemplate(true, reports.record());
    // Only root is left, so this pop is refused with atRoot and the stack does not change.
    controller.popTemplate(true, reports.record());
    EXPECT_EQ(controller.templates(), QList<std::shared_ptr<Template>>{root});
    // Two changes: the popTo at 139 and the pop at 144. The no-op popTo and the two refusals emit
    // nothing.
    EXPECT_EQ(changes.count(), 2);

    ASSERT_TRUE(testsupport::waitUntil([&] { return reports.outcomes.size() == 5; }, 2000));
    const QList<std::pair<bool, std::optional<Kind>>> expected{{true, std::nullopt},
                                                               {true, std::nullopt},
                                                               {false, Kind::notInStack},
                                                               {true, std::nullopt},
                                                               {false, Kind::atRoot}};
    // The reports follow the order of the calls, whether they succeeded or failed.
    EXPECT_EQ(reports.outcomes, expected);
}

TEST_F(CarPlayTemplatesTest, OneAlertIsPresentedUntilItIsDismissed)
{
    InterfaceController &controller = connect();
    controller.setRootTemplate(list("Radice"), false);
    int pressed = 0;
    const auto alert =
        make<AlertTemplate>(QStringList{QStringLiteral("Messaggio")},
                            QList<AlertAction>{AlertAction(QStringLiteral("OK"), AlertAction::Style::cancel,
                                                           [&](const AlertAction &action) {
                                                               ++pressed;
                                                               EXPECT_EQ(action.title(), QStringLiteral("OK"));
                                                               controller.dismissTemplate(true);
                                                           })});
    Reports reports;
    controller.presentTemplate(alert, true, reports.record());
    // This is an alert too, but one is already presented, so it is refused with alreadyPresenting.
    controller.presentTemplate(make<AlertTemplate>(QStringList{"Altro"}, QList<AlertAction>{}), true, reports.record());
    // A list is refused with wrongTemplateKind even while an alert is up, so the kind is checked
    // before the presenting state.
    controller.presentTemplate(list("Non un avviso"), true, reports.record());
    EXPECT_EQ(controller.presentedTemplate(), alert);
    // Pushing and popping go on below an alert.
    controller.pushTemplate(list("Sotto"), true);
    EXPECT_EQ(controller.presentedTemplate(), alert);

    // trigger runs the handler at once: pressed is already 1 on the next line.
    alert->actions().first().trigger();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(controller.presentedTemplate(), nullptr);
    // The alert was already dismissed by its handler, so this call reports nothingPresented. That
    // makes four reports in all, not five.
    controller.dismissTemplate(true, reports.record());

    ASSERT_TRUE(testsupport::waitUntil([&] { return reports.outcomes.size() == 4; }, 2000));
    const QList<std::pair<bool, std::optional<Kind>>> expected{{true, std::nullopt},
                                                               {false, Kind::alreadyPresenting},
                                                               {false, Kind::wrongTemplateKind},
                                                               {false, Kind::nothingPresented}};
    EXPECT_EQ(reports.outcomes, expected);
}

TEST_F(CarPlayTemplatesTest, EveryOperationReportsOnceAndLater)
{
    InterfaceController &controller = connect();
    Reports reports;
    controller.setRootTemplate(list("Radice"), false, reports.record());
    controller.pushTemplate(list("Figlio"), true, reports.record());
    controller.popTemplate(true, reports.record());
    // Not even setRootTemplate with animation off reports during its own call.
    EXPECT_TRUE(reports.outcomes.isEmpty());
    QCoreApplication::processEvents();
    // A short wait after processing events is enough for all three queued reports to arrive, each
    // exactly once.
    QTest::qWait(20);
    EXPECT_EQ(reports.outcomes.size(), 3);
    for (const auto &outcome : std::as_const(reports.outcomes))
        EXPECT_EQ(outcome, std::pair(true, std::optional<Kind>()));
}

TEST_F(CarPlayTemplatesTest, ARowStaysBusyUntilItsHandlerCompletes)
{
    auto row = make<ListItem>(QStringLiteral("Canale"), QStringLiteral("Dettaglio"), QStringLiteral("play.rectangle"));
    QSignalSpy changes(row.get(), &ListItem::changed);
    QList<ListItem::Completion> taps;
    // The handler keeps the completion instead of calling it, so the row stays busy until the test
    // calls it.
    row->setHandler([&](ListItem &item, ListItem::Completion completion) {
        EXPECT_EQ(&item, row.get());
        taps.append(completion);
    });

    // select passes the row itself and a completion to the handler, then marks the row busy.
    row->select();
    EXPECT_TRUE(row->isBusy());
    row->select(); // a busy row takes no second tap
    EXPECT_EQ(row->selectionCount(), 1);
    // Time alone does not end the busy state: only the completion does.
    QTest::qWait(30);
    EXPECT_TRUE(row->isBusy());

    taps.at(0)();
    EXPECT_FALSE(row->isBusy());
    EXPECT_EQ(row->completionCount(), row->selectionCount());
    // Two changes: one when the row became busy and one when it became idle again.
    EXPECT_EQ(changes.count(), 2);

    // A tap's completion called again is counted as the handler's fault and ends nothing, not
    // even the next tap.
    row->select();
    // The second tap's completion is stored at index 1, next to the first tap's completion, which
    // has already been called.
    ASSERT_EQ(taps.size(), 2);
    taps.at(0)();
    EXPECT_TRUE(row->isBusy());
    // The stale call is still counted, so completionCount counts calls, not finished taps.
    EXPECT_EQ(row->completionCount(), 2);
    taps.at(1)();
    EXPECT_FALSE(row->isBusy());
    // Three completion calls against two taps: the two counts differ from here on.
    EXPECT_EQ(row->completionCount(), 3);
    EXPECT_EQ(row->selectionCount(), 2);

    // A row without a handler ignores taps.
    ListItem plain(QStringLiteral("Pagina"));
    plain.select();
    EXPECT_FALSE(plain.isBusy());
    // A tap on a row without a handler is not counted and does not make the row busy.
    EXPECT_EQ(plain.selectionCount(), 0);
}

TEST_F(CarPlayTemplatesTest, ListsAndTabsHoldWhatTheConnectedCarShows)
{
    // Without a car the defaults apply.
    EXPECT_EQ(ListTemplate::maximumItemCount(), CarCapabilities().maximumItemCount);
    EXPECT_EQ(TabBarTemplate::maximumTabCount(), CarCapabilities().maximumTabCount);
    // Without a connected car, SessionConfiguration reports no video playback.
    EXPECT_FALSE(SessionConfiguration(nullptr).supportsVideoPlayback());

    CarCapabilities car;
    car.supportsVideoPlayback = false;
    car.maximumTabCount = 2;
    car.maximumItemCount = 5;
    connect(car);
    // The limit is read through a static function, so it follows whichever car is connected.
    EXPECT_EQ(ListTemplate::maximumItemCount(), 5);
    EXPECT_FALSE(SessionConfiguration(nullptr).supportsVideoPlayback());

    const auto rows = list("Lunga", 3);
    QSignalSpy updates(rows.get(), &ListTemplate::sectionsChanged);
    ListSection first, second;
    for (int i = 0; i < 4; ++i) {
        first.items << make<ListItem>(QStringLiteral("a%1").arg(i));
        second.items << make<ListItem>(QStringLiteral("b%1").arg(i));
    }
    // Two sections of four rows each (8 rows) against a limit of 5: the first section keeps all 4
    // and the second keeps only b0. Both sections remain, and there is one sectionsChanged for the
    // whole update.
    rows->updateSections({first, second});
    EXPECT_EQ(updates.count(), 1);
    ASSERT_EQ(rows->sections().size(), 2);
    EXPECT_EQ(rows->itemCount(), 5);
    EXPECT_EQ(rows->sections().at(1).items.first()->text(), QStringLiteral("b0"));
    // An empty update leaves no rows, so itemCount is 0.
    rows->updateSections({});
    EXPECT_EQ(rows->itemCount(), 0);

    const auto tabs = make<TabBarTemplate>(QList<std::shared_ptr<Template>>{list("1"), list("2"), list("3")});
    // Three tabs against a limit of 2: the third is dropped when the tab bar is built.
    EXPECT_EQ(tabs->templates().size(), 2);
    tabs->selectTemplate(1);
    EXPECT_EQ(tabs->selectedTemplate(), tabs->templates().at(1));
    // Index 7 is out of range, so it is ignored and the selection stays at 1.
    tabs->selectTemplate(7);
    EXPECT_EQ(tabs->selectedIndex(), 1);
}

TEST_F(CarPlayTemplatesTest, TheCarsAudioIsAnOutputWhileItIsConnected)
{
    using Port = platform::AudioSession::PortType;
    using Reason = platform::AudioSession::RouteChangeReason;
    auto &audio = platform::AudioSession::shared();
    QList<std::optional<unsigned>> reasons;
    QObject context;
    // The context object ends the connection before reasons goes out of scope, because it is
    // declared after reasons and so destroyed before it.
    QObject::connect(&audio, &platform::AudioSession::routeChange, &context, [&](const QVariantMap &info) {
        // The reason comes back as an optional, so a route change without that key shows up as
        // nullopt.
        reasons << platform::unsignedUserInfoValue(info, platform::AudioSession::kRouteChangeReasonKey);
    });

    InterfaceController &controller = connect();
    controller.setRootTemplate(list("Radice"), false);
    controller.pushTemplate(list("Figlio"), true);
    EXPECT_TRUE(delegate.outputsAtConnection.contains(Port::CarAudio));
    EXPECT_TRUE(audio.routesToCarOrAirPlay());

    QPointer<InterfaceController> old = &controller;
    scene.disconnectCar();
    EXPECT_EQ(delegate.events, (QStringList{"connect", "disconnect"}));
    EXPECT_EQ(delegate.stackAtDisconnection, 2); // the app hears of it while its screens are still up
    EXPECT_FALSE(audio.currentOutputs().contains(Port::CarAudio));
    // Exactly two route changes: a new device when the car connects and an old device gone when it
    // disconnects.
    EXPECT_EQ(
        reasons,
        (QList<std::optional<unsigned>>{unsigned(Reason::NewDeviceAvailable), unsigned(Reason::OldDeviceUnavailable)}));
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->templates().isEmpty());
    Reports reports;
    // A controller kept from an ended connection still reports asynchronously, and refuses with
    // notConnected.
    old->pushTemplate(list("Tardi"), true, reports.record());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !reports.outcomes.isEmpty(); }, 2000));
    EXPECT_EQ(reports.outcomes.first(), std::pair(false, std::optional(Kind::notConnected)));
    EXPECT_FALSE(TemplateApplicationScene::connectedCar());
    // A second disconnect does not reach the delegate again, so only two events remain.
    scene.disconnectCar();
    EXPECT_EQ(delegate.events.size(), 2);
}
